#pragma once
// Posture seconds of a sedentary range, apart for compressed and uncompressed chunks, and how
// often the posture changes.

#include <cstdint>
#include <map>

#include "core/analysis/OrientationSegment.h"
#include "core/parse/AccelSectionSettings.h"

namespace kiv {

class OrientationStats {
public:
    virtual ~OrientationStats() = default;

    std::map<std::int32_t, double> compressedSeconds;
    std::map<std::int32_t, double> uncompressedSeconds;
    double compressedTotalSeconds = 0.0;
    double uncompressedTotalSeconds = 0.0;
    std::map<std::uint32_t, OrientationSegment> orientationSegments;
    double changeRate = 0.0;
    std::uint32_t sampleRate = AccelSectionSettings::kDefaultSampleRate;
};

}  // namespace kiv
