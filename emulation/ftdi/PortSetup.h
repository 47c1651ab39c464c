#pragma once
// What is plugged into one emulated port: its USB location, its EEPROM identity and the
// device behind it.

#include <cstdint>
#include <optional>
#include <string>

namespace kiv::ftdi::emu {

class SerialPeer;

struct PortSetup {
    std::uint32_t locationId = 0;
    // The EEPROM strings; each must fit the caller buffers of FT_EE_Read (terminating zero
    // included), as a real EEPROM would not hold longer ones.
    std::string manufacturer = "KIV Technologies Ltd";
    std::string manufacturerId = "KT";
    std::string description;
    std::string serialNumber;
    // The device behind the port; not owned, may be null (nothing answers).
    SerialPeer* peer = nullptr;
    // A port that shares its location id with another comes back from a re-cycle with this one.
    std::optional<std::uint32_t> locationAfterCycle;
};

}  // namespace kiv::ftdi::emu
