#pragma once
// One line of the stepping bouts file: one range with the upright bout it belongs to.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct SteppingBoutRow {
    DateTime approxTime;
    double dayNumber = 0.0;
    std::uint32_t firstSample = 0;
    double durationSeconds = 0.0;
    std::uint32_t numSteps = 0;
    std::int32_t rangeType = 0;
    // 0 outside upright bouts.
    std::uint32_t boutNumber = 0;
    float boutDurationSeconds = 0.0f;
    // Steps per minute.
    std::int32_t cadence = 0;
};

}  // namespace kiv
