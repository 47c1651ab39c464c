#pragma once

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// MK4 loggers: newer firmware adds a temperature value behind the payload and reads a
// single sector directly.
class LoggerEmulator_MK4 : public LoggerEmulator {
public:
    explicit LoggerEmulator_MK4(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::MK4, serialLow, serialHead)
    {
    }
    SectorFormat sectorFormat(const RecordingParameters& params) const override;

protected:
    std::vector<CommandRow> familyCommands() const override;
};

}  // namespace kiv::emulator
