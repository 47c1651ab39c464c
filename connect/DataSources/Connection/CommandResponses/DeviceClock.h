#pragma once
// How the loggers keep time: seconds since 2004-01-01 00:00:00, held modulo 2^28 - 1.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv::device_clock {

inline constexpr DateTime kEpoch{2004, 1, 1, 0, 0, 0};
inline constexpr std::uint32_t kPeriodSeconds = 268435455;

// `time` moved on by `seconds`; DateTime arithmetic takes int steps only.
DateTime plusSeconds(DateTime time, std::int64_t seconds);

// Little-endian unsigned 32-bit value of four reply bytes.
std::uint32_t le32(const std::uint8_t* bytes);

}  // namespace kiv::device_clock
