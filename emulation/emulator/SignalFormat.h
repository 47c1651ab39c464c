#pragma once

#include <cstdint>

namespace kiv::emulator {

// What the raw codes of a generated signal look like.
struct SignalFormat {
    std::uint8_t rateHz = 20;
    std::uint8_t bits = 8;        // raw codes 0-255 or 0-1023
    double rangeG = 2.0;          // full scale is +/- rangeG
    bool magnetometer = false;    // a magnetometer triplet goes with every sample
    // The magnetometer is stored in 3-byte groups (8-bit recordings): only the codes those
    // groups can carry are generated.
    bool coarseMagnetometer = false;
};

}  // namespace kiv::emulator
