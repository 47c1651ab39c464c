#pragma once
// A three-axis accelerometer section whose raw samples a test writes directly, with the lists
// an algorithm's passes read and write.
#include <cstdint>
#include <vector>

#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv::test {

struct CodedSection {
    // `count` samples of (x, y, z) at `rate` per second.
    CodedSection(std::size_t count, std::uint16_t x, std::uint16_t y, std::uint16_t z, std::uint32_t rate = 10)
    {
        section.settings.sampleRate = rate;
        section.settings.axes = 3;
        section.channels = {std::vector<std::uint16_t>(count, x), std::vector<std::uint16_t>(count, y),
                            std::vector<std::uint16_t>(count, z)};
    }
    void set(std::size_t from, std::size_t to, std::uint16_t x, std::uint16_t y, std::uint16_t z)
    {
        for (std::size_t i = from; i < to; ++i) {
            section.channels[0][i] = x;
            section.channels[1][i] = y;
            section.channels[2][i] = z;
        }
    }
    AlgorithmInputs inputs() const { return AlgorithmInputs(section, validator, params); }
    AlgorithmOutputs outputs() { return outputsOf(analyser); }
    KivRangeDataList_Fast& main() { return analyser.mainRanges; }

    KivAnalyser analyser;  // registers the range classes
    DatxDataSection_Accelerometer section;
    DatxFileValidator validator;
    AlgorithmParams params;
};

}  // namespace kiv::test
