#pragma once
// One line of the extended events file.

#include <array>
#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct ExtendedEventRow {
    // The posture columns in file order: upright, upside down, back, front, left, right lying.
    static constexpr std::array<std::int32_t, 6> kPostureCodes{200, 150, 104, 105, 102, 103};

    DateTime approxTime;
    double dayNumber = 0.0;
    std::uint32_t firstSample = 0;
    double durationSeconds = 0.0;
    std::int32_t cumulativeStepCount = 0;
    std::int32_t rangeType = 0;
    bool isWaking = true;
    double activityScore = 0.0;
    std::uint32_t absSumDiffX = 0;
    std::uint32_t absSumDiffY = 0;
    std::uint32_t absSumDiffZ = 0;
    // Seconds per posture, in the order of kPostureCodes.
    std::array<double, 6> postureSeconds{};
};

}  // namespace kiv
