#pragma once

#include "emulation/emulator/LoggerEmulator.h"

namespace kiv::emulator {

// mK3 loggers: the common command set and sector layout, and no direct sector read.
class LoggerEmulator_mK3 : public LoggerEmulator {
public:
    explicit LoggerEmulator_mK3(std::uint16_t serialLow = 123, std::uint8_t serialHead = 1)
        : LoggerEmulator(LoggerFamily::mK3, serialLow, serialHead)
    {
    }
};

}  // namespace kiv::emulator
