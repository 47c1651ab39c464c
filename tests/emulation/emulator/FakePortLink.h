#pragma once
// A port for one emulated logger in tests: records what the logger sends and lets the test
// play the host (line settings, reading, time).

#include <cstdint>
#include <vector>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/ftdi/EmulatedPeer.h"

namespace kiv::emulator::test {

class FakePortLink : public ftdi::emu::PortLink {
public:
    void send(const std::uint8_t* data, std::size_t n) override { sent.insert(sent.end(), data, data + n); }
    std::size_t pendingToHost() const override { return sent.size() - read; }
    platform::Clock::time_point now() const override { return time; }
    std::uint32_t baudRate() const override { return baud; }
    bool dtr() const override { return dtrRaised; }
    std::uint16_t flowControl() const override { return flow; }

    // What the logger sent since the last call.
    std::vector<std::uint8_t> take()
    {
        std::vector<std::uint8_t> out(sent.begin() + std::ptrdiff_t(read), sent.end());
        read = sent.size();
        return out;
    }

    std::vector<std::uint8_t> sent;
    std::size_t read = 0;
    platform::Clock::time_point time{};
    std::uint32_t baud = protocol::kCommandBaud;
    bool dtrRaised = false;
    std::uint16_t flow = 0;
};

}  // namespace kiv::emulator::test
