#pragma once
// One line of the events file.

#include <cstdint>

namespace kiv {

struct EventRow {
    double dayNumber = 0.0;
    std::uint32_t firstSample = 0;
    double intervalSeconds = 0.0;
    std::int32_t cumulativeStepCount = 0;
    std::int32_t rangeType = 0;
    double activityScore = 0.0;
    std::uint32_t absSumDiffX = 0;
    std::uint32_t absSumDiffY = 0;
    std::uint32_t absSumDiffZ = 0;
};

}  // namespace kiv
