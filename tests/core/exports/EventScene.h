#pragma once
// The export scene with raw samples a test can sum by hand: 20 raw samples a second against
// the analysis' 10, x stepping by 3 and z by 1 between neighbours, y still. A span of range
// samples [a, b] maps to the raw samples [2a, 2b + 1], and with the step into its first
// sample counted, its AbsSumDiff is 3 and 1 per raw sample (one less at the very start).

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv::test {

inline void setRawSamples(ExportScene& scene, FileHandle handle, std::uint32_t rangeSamples)
{
    DatxFileParser& parser = scene.manager.getParser(handle);
    auto& section = dynamic_cast<DatxDataSection_Accelerometer&>(parser.getDataSection());
    parser.getHeader().sampleRate = 20;
    section.settings.sampleRate = 20;
    section.channels.assign(3, std::vector<std::uint16_t>(2 * rangeSamples));
    for (std::uint32_t i = 0; i < 2 * rangeSamples; ++i) {
        section.channels[0][i] = static_cast<std::uint16_t>(100 + 3 * (i % 2));
        section.channels[1][i] = 128;
        section.channels[2][i] = static_cast<std::uint16_t>(50 + i % 2);
    }
}

// A stepping or cycling range with stride entries at the given samples.
inline void addStrides(ExportScene& scene, FileHandle handle, std::uint32_t first, std::uint32_t last,
                       std::initializer_list<std::uint32_t> entries, KivRangeType type = RANGE_STEPPING)
{
    KivRangeDataList_Fast& ranges = scene.analyser(handle).mainRanges;
    ranges.addRange(first, last, type);
    auto& stepping = dynamic_cast<KivRangeData_Stepping&>(ranges.range(ranges.findRangeIndex(first)));
    for (std::uint32_t s : entries)
        stepping.steps[s] = StepEvent{s, 0, 0.0f, static_cast<std::uint8_t>(s % 256)};
}

}  // namespace kiv::test
