#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv::emulator {

// Who a logger is: its serial number and model. The serial number is the six-digit text
// the host shows after "MK": a leading digit, the device type and a four-digit number.
struct LoggerIdentity {
    std::uint8_t serialHead = 1;    // hundred-thousands digit, 0-9
    std::uint16_t serialLow = 123;  // 0-9999, sent as four 4-bit groups
    int deviceType = 7;
    int deviceCode = 15;
    int firmwareVersion = 452;

    // Digit 0 is the leading digit, 1-4 the 4-bit groups of serialLow, most significant first.
    std::array<std::uint8_t, 5> serialDigits() const;
    // Each digit as the logger sends it: digit - 16, modulo 256.
    std::array<std::uint8_t, 5> serialDigitBytes() const;
    // "170123" for head 1, type 7, number 123.
    std::string serialNumberText() const;
};

}  // namespace kiv::emulator
