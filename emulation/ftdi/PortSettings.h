#pragma once
// The line settings of one emulated port as the host last set them.

#include <cstdint>

#include "platform/ftdi/Ftdi.h"

namespace kiv::ftdi::emu {

struct PortSettings {
    // What a freshly opened port starts with.
    static constexpr std::uint32_t kDefaultBaudRate = 9600;
    static constexpr std::uint8_t kDefaultLatencyMs = 16;
    static constexpr std::uint8_t kDefaultXon = 0x11;
    static constexpr std::uint8_t kDefaultXoff = 0x13;

    std::uint32_t baudRate = kDefaultBaudRate;
    std::uint8_t wordLength = FT_BITS_8;
    std::uint8_t stopBits = FT_STOP_BITS_1;
    std::uint8_t parity = FT_PARITY_NONE;
    std::uint16_t flowControl = FT_FLOW_NONE;
    std::uint8_t xon = kDefaultXon;
    std::uint8_t xoff = kDefaultXoff;
    bool dtr = false;
    std::uint8_t latencyMs = kDefaultLatencyMs;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;

    // Start bit, data bits, parity bit and stop bits of one character on the wire.
    unsigned bitsPerCharacter() const
    {
        return 1u + wordLength + (parity == FT_PARITY_NONE ? 0u : 1u) + (stopBits == FT_STOP_BITS_1 ? 1u : 2u);
    }
};

}  // namespace kiv::ftdi::emu
