#pragma once

#include <cstdint>

namespace kiv::emulator {

// How a logger records: what the parameter block holds and the sectors follow.
struct RecordingParameters {
    std::uint8_t bits = 8;           // 8 or 10 bits per axis
    std::uint8_t rateHz = 20;        // samples per second
    std::uint8_t compression = 7;    // carried in the parameter block only
    std::uint8_t rangeCode = 0;      // 0 = +/-2 g, 1 = +/-4 g, 2 = +/-8 g
    bool extendedPayload = false;    // MK4Plus: 240-byte payload plus magnetometer and barometer

    double rangeG() const { return rangeCode == 0 ? 2.0 : rangeCode == 1 ? 4.0 : 8.0; }
    bool operator==(const RecordingParameters&) const = default;
};

}  // namespace kiv::emulator
