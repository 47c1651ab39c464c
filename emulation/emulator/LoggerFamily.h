#pragma once
// The logger families the emulator plays, as one table row each. What differs in
// behaviour beyond these values lives in the family's LoggerEmulator_ subclass.

#include <string_view>

#include "emulation/emulator/RecordingParameters.h"

namespace kiv::emulator {

enum class LoggerFamily { Micro, MK4, MK4Plus, mK3, LapTAC, ROQ };

struct LoggerFamilyTraits {
    LoggerFamily family;
    std::string_view name;
    int deviceType;                 // generic device type, in the parameter block's identity
    int deviceCode;                 // the "v" reply's model code
    int firmwareVersion;            // default firmware
    std::string_view descriptionCode;  // FTDI EEPROM description: code + "_" + rest
    std::string_view productionCode;   // FTDI EEPROM serial: production code + "_" + digits
    RecordingParameters defaults;      // the parameter block a new logger holds
    bool answersMagOffsets;            // "m"
};

const LoggerFamilyTraits& familyTraits(LoggerFamily family);

}  // namespace kiv::emulator
