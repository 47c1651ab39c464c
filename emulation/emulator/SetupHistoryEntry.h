#pragma once

#include <cstdint>

namespace kiv::emulator {

// One set-up as the logger records it.
struct SetupHistoryEntry {
    std::uint8_t index = 0;
    std::uint32_t secondsSince2004 = 0;  // device clock at the set-up
    std::uint16_t value = 0;             // battery in units of 5 mV
    std::uint8_t byte7 = 0, byte8 = 0, byte9 = 0;
};

}  // namespace kiv::emulator
