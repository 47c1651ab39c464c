#pragma once
// One opened USB hub: the requests a hub driver answers about its ports.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/usb/UsbPortConnection.h"

namespace kiv::usb {

class UsbHub {
public:
    // Request value of a string descriptor: descriptor type 3 in the high byte, the index in
    // the low byte; index 0 asks for the list of language ids.
    static constexpr std::uint16_t kStringDescriptorRequest = 0x0300;
    static constexpr std::uint8_t kStringDescriptorType = 3;
    static constexpr std::uint16_t kMaxDescriptorLength = 255;

    virtual ~UsbHub() = default;

    // Number of downstream ports (numbered from 1); nullopt when the hub does not answer.
    virtual std::optional<unsigned> portCount() = 0;
    // nullopt when the request fails.
    virtual std::optional<UsbPortConnection> connection(unsigned port) = 0;
    // A string descriptor of the device on `port`, exactly as it came back: at most
    // kMaxDescriptorLength bytes, starting with the length and type bytes, not checked in any
    // way. No request header precedes it, so a caller checks the length byte against the
    // size of the reply itself (and that it is even). nullopt when the request fails.
    virtual std::optional<std::vector<std::uint8_t>> stringDescriptor(unsigned port, std::uint8_t index,
                                                                      std::uint16_t languageId) = 0;
    // Depth of the hub in the system's device tree.
    virtual unsigned depth() = 0;
};

}  // namespace kiv::usb
