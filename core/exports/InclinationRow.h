#pragma once
// One 15-second epoch's mean orientation and movement.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct InclinationRow {
    DateTime time;
    // A range type: 200 upright, 150 upside down, 102 to 105 lying left, right, back, front.
    std::int32_t orientation = 0;
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    std::uint16_t meanX = 0;
    std::uint16_t meanY = 0;
    std::uint16_t meanZ = 0;
    std::uint32_t volume = 0;
};

}  // namespace kiv
