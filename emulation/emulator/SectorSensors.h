#pragma once

#include <cstdint>

namespace kiv::emulator {

// The values a sector carries besides its samples (as the sector's last sample saw them).
struct SectorSensors {
    std::uint32_t ledFlashCounter = 0;  // 64-sample blocks recorded up to the sector's end
    std::uint8_t batteryByte = 0;       // byte 255: battery, or a temperature byte in odd
                                        // sectors of alternating loggers
    std::uint8_t battery = 0;           // battery raw value (46.3 units per volt)
    std::uint16_t temperature = 0;      // raw: (value - 350) / 15.4 degrees Celsius
    std::uint8_t temperatureByte = 0;   // whole degrees Celsius
    std::int16_t magX = 0, magY = 0, magZ = 0;
    std::int16_t barometerInteger = 0;
    std::int8_t barometerFraction = 0;  // 1/256
};

}  // namespace kiv::emulator
