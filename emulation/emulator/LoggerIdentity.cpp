/*
 * Splits a serial number into digits, biases them for the wire and prints them as text.
 */
#include "emulation/emulator/LoggerIdentity.h"

#include <cstdio>

namespace kiv::emulator {

namespace {
constexpr std::uint8_t kDigitBias = 16;
}

std::array<std::uint8_t, 5> LoggerIdentity::serialDigits() const
{
    // The groups are hexadecimal, not decimal: 123 is 0x007B and gives 0, 0, 7, 11.
    return {serialHead, static_cast<std::uint8_t>((serialLow >> 12) & 0xF),
            static_cast<std::uint8_t>((serialLow >> 8) & 0xF),
            static_cast<std::uint8_t>((serialLow >> 4) & 0xF),
            static_cast<std::uint8_t>(serialLow & 0xF)};
}

std::array<std::uint8_t, 5> LoggerIdentity::serialDigitBytes() const
{
    std::array<std::uint8_t, 5> bytes = serialDigits();
    // The cast wraps below zero, so 1 becomes 0xF1 and 11 becomes 0xFB.
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(b - kDigitBias);
    return bytes;
}

std::string LoggerIdentity::serialNumberText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%u%u%04u", unsigned(serialHead), unsigned(deviceType % 10),
                  unsigned(serialLow));
    return text;
}

}  // namespace kiv::emulator
