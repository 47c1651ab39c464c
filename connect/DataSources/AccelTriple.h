#pragma once

#include <cstdint>

namespace kiv {

// One raw accelerometer (or magnetometer offset) reading of a logger.
struct AccelTriple {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;

    friend bool operator==(const AccelTriple&, const AccelTriple&) = default;
};

}  // namespace kiv
