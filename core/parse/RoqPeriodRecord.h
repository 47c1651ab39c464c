#pragma once

#include <cstdint>

namespace kiv {

// One or more 15-second periods of a ROQ3S recording.
struct RoqPeriodRecord {
    std::uint8_t upright = 0;
    std::uint8_t steppingAtStart = 0;
    std::int32_t steps = 0;
    float steppingSeconds = 0.0f;
    std::int32_t periods = 1;
    std::uint16_t meanX = 0;
    std::uint16_t meanY = 0;
    std::uint16_t meanZ = 0;
    std::int32_t absSumDiff = 0;
};

}  // namespace kiv
