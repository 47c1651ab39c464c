#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "emulation/EmulatedMachine.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"
#include "platform/usb/UsbHubAccess.h"

namespace kiv::emulation {
namespace {

std::uint32_t portsListed()
{
    std::uint32_t n = 99;
    EXPECT_EQ(FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    return n;
}

std::size_t hubsListed() { return usb::hubAccess().hubPaths().value_or(std::vector<std::string>{}).size(); }

// A machine with loggers on the bus and in a dock, opened by the driver, then dropped as it
// stands: every seam must be back to the empty machine, and nothing may be touched after it
// is gone (the sanitizers see a logger destroyed before its port).
TEST(EmulatedMachine, InstallsEverySeamAndTakesThemBackInOrder)
{
    {
        EmulatedMachine machine;
        EXPECT_EQ(&platform::clock(), &machine.clock());
        machine.plugLogger(emulator::LoggerFamily::MK4, 1, 0x11);
        const auto root = machine.tree().addRootHub(1, 4);
        const auto dock = machine.tree().addDock(root, 2, "DOCK-1", 4);
        machine.tree().plugSerialPort(
            dock, 1, EmulatedMachine::portOf(machine.addLogger(emulator::LoggerFamily::Micro, 2)));
        EXPECT_EQ(portsListed(), 2u);
        EXPECT_EQ(hubsListed(), 2u);
        FT_HANDLE handle = nullptr;
        ASSERT_EQ(FT_Open(0, &handle), FT_OK);
        const auto before = platform::now();
        platform::sleepFor(std::chrono::hours(1));
        EXPECT_EQ(platform::now() - before, std::chrono::hours(1)) << "virtual time";
    }
    EXPECT_EQ(portsListed(), 0u);
    EXPECT_EQ(hubsListed(), 0u);
    EXPECT_FALSE(dynamic_cast<platform::VirtualClock*>(&platform::clock()));
}

TEST(EmulatedMachine, RealTimeLeavesTheClockAlone)
{
    platform::Clock& real = platform::clock();
    EmulatedMachine machine(std::nullopt);
    EXPECT_EQ(&platform::clock(), &real);
    EXPECT_EQ(portsListed(), 0u);
}

}  // namespace
}  // namespace kiv::emulation
