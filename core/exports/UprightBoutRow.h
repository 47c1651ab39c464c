#pragma once
// One line of the upright bouts file: a whole bout, or one range outside any bout.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct UprightBoutRow {
    DateTime approxTime;
    double dayNumber = 0.0;
    std::uint32_t firstSample = 0;
    double durationSeconds = 0.0;
    std::uint32_t numSteps = 0;
    std::int32_t rangeType = 0;
    std::uint32_t boutNumber = 0;
    float steppingSeconds = 0.0f;
    float standingSeconds = 0.0f;
    float maxSteppingSeconds = 0.0f;
    std::uint32_t numSteppingBouts = 0;
};

}  // namespace kiv
