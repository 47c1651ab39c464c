/*
 * Moves a DateTime by 64-bit second counts and assembles little-endian reply bytes into one
 * number.
 */
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"

#include <algorithm>
#include <limits>

namespace kiv::device_clock {

DateTime plusSeconds(DateTime time, std::int64_t seconds)
{
    constexpr std::int64_t kStep = std::numeric_limits<int>::max();
    while (seconds != 0) {
        // 5,000,000,000 seconds go in as 2147483647 twice, then 705032706; a negative count steps
        // backwards the same way.
        const std::int64_t step = std::clamp(seconds, -kStep, kStep);
        time.addSeconds(static_cast<int>(step));
        seconds -= step;
    }
    return time;
}

std::uint32_t le32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

}  // namespace kiv::device_clock
