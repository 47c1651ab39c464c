#pragma once
// One accelerometer (or magnetometer) triplet of raw codes, x, y, z.

#include <array>
#include <cstdint>

namespace kiv {

using AccelSample = std::array<std::uint16_t, 3>;

}  // namespace kiv
