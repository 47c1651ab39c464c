#pragma once
// The host's end of one emulated logger's port in tests: sends bytes as the transfer program
// would and hands back what the logger answered.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulation/emulator/LoggerEmulator.h"
#include "tests/emulation/emulator/FakePortLink.h"

namespace kiv::emulator::test {

class EmulatorHost {
public:
    using Bytes = std::vector<std::uint8_t>;

    EmulatorHost(LoggerFamily family, std::uint16_t serialLow) : logger(LoggerEmulator::create(family, serialLow, 1))
    {
        logger->attach(&link);
    }

    // Every byte, then one poll; returns what the logger sent meanwhile.
    Bytes send(const Bytes& bytes)
    {
        for (std::uint8_t b : bytes)
            logger->onHostByte(b);
        logger->onHostPoll();
        return link.take();
    }
    Bytes send(const std::string& text) { return send(Bytes(text.begin(), text.end())); }
    void connect() { ASSERT_EQ(send("c"), Bytes{'a'}); }

    FakePortLink link;
    std::unique_ptr<LoggerEmulator> logger;
};

}  // namespace kiv::emulator::test
