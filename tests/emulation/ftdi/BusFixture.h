#pragma once
// The emulated machine with scripted peers, installed for the length of a test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "emulation/EmulatedMachine.h"
#include "platform/ftdi/Ftdi.h"
#include "platform/ftdi/FtdiBackend.h"
#include "tests/emulation/ftdi/ScriptedPeer.h"

namespace kiv::ftdi::emu::test {

class BusFixture : public ::testing::Test {
protected:
    static PortSetup setup(std::uint32_t location, std::string serial = "mK4uCp_123456",
                         std::string description = "KIV18_dock", SerialPeer* peer = nullptr)
    {
        PortSetup s;
        s.locationId = location;
        s.serialNumber = std::move(serial);
        s.description = std::move(description);
        s.peer = peer;
        return s;
    }

    FT_HANDLE openAt(int index)
    {
        FT_HANDLE h = nullptr;
        EXPECT_EQ(FT_Open(index, &h), FT_OK);
        return h;
    }

    std::uint32_t queued(FT_HANDLE h)
    {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_GetQueueStatus(h, &n), FT_OK);
        return n;
    }

    std::uint32_t deviceCount()
    {
        std::uint32_t n = 0;
        EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        return n;
    }

    static FT_STATUS locationAt(int index, std::uint32_t* location)
    {
        return FT_ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), location,
                              FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
    }

    platform::Clock::duration since(platform::Clock::time_point t) { return clock.now() - t; }

    // Declared before the machine: a peer must outlive the port it is plugged into.
    ScriptedPeer peer;
    ScriptedPeer otherPeer;
    // No thread of these tests waits on anything but the clock and the bus.
    emulation::EmulatedMachine machine{std::chrono::seconds(10)};
    platform::VirtualClock& clock = machine.clock();
    EmulatedBus& bus = machine.bus();
};

}  // namespace kiv::ftdi::emu::test
