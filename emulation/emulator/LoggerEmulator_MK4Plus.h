#pragma once

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// MK4Plus loggers: temperature from firmware 946, a magnetometer sample after every
// accelerometer sample from firmware 960 (which also answers "m"), and, with the extended
// payload, magnetometer and barometer values in every sector.
class LoggerEmulator_MK4Plus : public LoggerEmulator {
public:
    explicit LoggerEmulator_MK4Plus(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::MK4Plus, serialLow, serialHead)
    {
    }
    SectorFormat sectorFormat(const RecordingParameters& params) const override;
    // With the magnetometer interleaved the accelerometer runs at 20 Hz whatever the rate
    // byte says (which is how a file of such a recording is read back).
    std::uint8_t sampleRate(const RecordingParameters& params) const override;

protected:
    std::vector<CommandRow> familyCommands() const override;
};

}  // namespace kiv::emulator
