#pragma once
// One event of the ".kiv" records file: a step of a stepping or cycling range, or a whole
// range of any other type.

#include <cstdint>

namespace kiv {

struct KivEventRecord {
    // Days since 1899-12-30 00:00:00.
    double time = 0.0;
    std::uint32_t startSample = 0;
    double durationSeconds = 0.0;
    // 1 for a step, 0 for a range.
    std::int32_t stepCount = 0;
    std::int32_t cumulativeSteps = 0;
    std::int32_t stepAmplitude = 0;
    std::int32_t rangeType = 0;
    // MET-hours.
    double activityScore = 0.0;
    std::int16_t sampleValue = 0;
    std::uint32_t absSumDiff = 0;
};

}  // namespace kiv
