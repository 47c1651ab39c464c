#pragma once

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// Micro loggers: newer firmware puts a temperature byte in place of the battery byte of
// every second sector.
class LoggerEmulator_Micro : public LoggerEmulator {
public:
    explicit LoggerEmulator_Micro(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::Micro, serialLow, serialHead)
    {
    }
    SectorFormat sectorFormat(const RecordingParameters& params) const override;
};

}  // namespace kiv::emulator
