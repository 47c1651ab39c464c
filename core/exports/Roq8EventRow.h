#pragma once
// One line of the ROQ8 events file.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct Roq8EventRow {
    DateTime approxTime;
    double dayNumber = 0.0;
    std::uint32_t firstSample = 0;
    double durationSeconds = 0.0;
    std::int32_t cumulativeStepCount = 0;
    std::int32_t rangeType = 0;
    double activityScore = 0.0;
    // The recording holds event records, not raw samples to take it from.
    std::uint32_t absSumDiff = 0;
};

}  // namespace kiv
