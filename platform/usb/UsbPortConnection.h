#pragma once
// What a hub reports about one of its ports.

#include <cstdint>

namespace kiv::usb {

struct UsbPortConnection {
    bool deviceAttached = false;
    // String descriptor indices of the attached device; 0 when it has no such string.
    std::uint8_t manufacturerIndex = 0;
    std::uint8_t productIndex = 0;
    std::uint8_t serialNumberIndex = 0;
    // The location id that a USB serial port on this hub port reports: the hub's own
    // location shifted left by 4 bits, with the port number in the lowest 4.
    std::uint32_t locationId = 0;
};

}  // namespace kiv::usb
