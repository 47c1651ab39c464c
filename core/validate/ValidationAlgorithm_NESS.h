#pragma once
// The validation that goes with the thigh-tilt analysis. It decides nothing about valid days
// (every day stays valid) and writes no ranges: it calibrates the accelerometer, and the
// magnetometer where the logger has one, before anything else reads the chunks, and records per
// day a histogram of the mean orientation of the stepping-like 15-second windows.

#include <cstdint>

#include "core/validate/ValidationAlgorithm.h"

namespace kiv {

class AccelChunk;
class AccelDataChunkList;
class DatxDataSection_Accelerometer;
class DatxHeader;

class ValidationAlgorithm_NESS : public ValidationAlgorithm {
public:
    static constexpr std::int32_t kDefaultSteppingThreshold = 4000;
    static constexpr std::uint32_t kWindowSeconds = 15;
    ValidationAlgorithm_NESS() { name = "NESS"; }

    void validate(DatxFileParser& parser) override;
    void readDataCharacteristics(const DatxHeader& header, const DatxDataSection_Accelerometer& section,
                                 const DatxFileParser& parser);
    void calibrateAccelerometer(AccelDataChunkList& chunkList);
    void analyseDays(DatxDataSection_Accelerometer& section);
    void addChunkToHistogram(const AccelChunk& chunk, DayDataCharacteristics& day) const;

    std::uint32_t sampleRate = 0;
    std::int32_t steppingThreshold = kDefaultSteppingThreshold;
    std::uint16_t midScale = 128;
    std::uint16_t countsPerG = 64;

private:
    void calibrateMagnetometer(DatxDataSection_Accelerometer& section);
};

}  // namespace kiv
