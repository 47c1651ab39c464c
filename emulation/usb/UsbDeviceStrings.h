#pragma once
// The string descriptors of an emulated USB device; an empty text means the device has no
// such string (its index reads 0).

#include <string>

namespace kiv::usb {

struct UsbDeviceStrings {
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

}  // namespace kiv::usb
