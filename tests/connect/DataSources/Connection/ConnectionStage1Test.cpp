// Stages 1 and 5: opening and configuring every logger's port, with retries and limits.
#include <gtest/gtest.h>

#include <string>

#include "connect/DataSources/Connection/ConnectionStage1.h"
#include "connect/DataSources/Connection/ConnectionStage5.h"
#include "emulation/EmulatedMachine.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace testing_support;

// Drives the port-opening stages against emulated loggers on an emulated driver bus and judges
// them by port state, elapsed time, log lines and driver call counts. A test plugs loggers and
// enumerates them, may arm a driver fault or an unplug, then runs stage 1 or stage 5 on the shared
// manager. Faults are tied to entries of the ports list, so ports, loggers and device indexes must
// stay in step. Both stages retry, but only stage 5 marks a device as failed, and a changed set of
// ports ends either stage through the cancel flag.
class PortOpening : public LinkFixture {};

TEST_F(PortOpening, EveryPortOpensAtTheCommandLineSettings)
{
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        // Loggers add up over the rounds: one in the first, two more in the second, which makes
        // three. The ports opened in the first round are therefore closed by disconnectAll before
        // the next enumeration.
        plugLoggers(count == 1 ? 1 : 2);
        manager->disconnectAll();
        enumerate();
        const auto start = clock.now();
        manager->connectAllStage1_FTDI();
        EXPECT_LT(secondsSince(start), 0.01) << "no retry pause when every port opened";
        EXPECT_FALSE(manager->cancelRequested);
        for (AttachedDevice* device : devices()) {
            EXPECT_TRUE(device->getFtdiConnected());
            EXPECT_TRUE(device->hasOpenPort());
        }
        for (PortId id : ports) {
            const auto status = bus.status(id);
            EXPECT_TRUE(status.open);
            EXPECT_EQ(status.settings.baudRate, 19200u);
            EXPECT_EQ(status.settings.latencyMs, 2);
            EXPECT_EQ(status.settings.readTimeoutMs, 3000u);
            EXPECT_EQ(status.settings.writeTimeoutMs, 3000u);
            EXPECT_EQ(status.settings.flowControl, FT_FLOW_NONE);
            EXPECT_EQ(status.settings.wordLength, FT_BITS_8);
            EXPECT_EQ(status.settings.stopBits, FT_STOP_BITS_1);
            EXPECT_EQ(status.settings.parity, FT_PARITY_NONE);
        }
    }
}

TEST_F(PortOpening, APortThatNeverOpensIsRetriedUntilTheLimitAndOnlyStageFiveGivesUp)
{
    // The limit depends on the stage and on the number of loggers: seven still get 10 s in stage 1
    // while eight get 20 s, and stage 5 allows 20 s for three and 40 s for eight. Seven and eight
    // sit on either side of the step.
    const struct Case {
        bool stage5;
        int loggers;
        double limitSeconds;
    } cases[] = {{false, 1, 10}, {false, 7, 10}, {false, 8, 20}, {true, 3, 20}, {true, 8, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stage5 ? "stage 5, " : "stage 1, ") << c.loggers << " loggers");
        manager->disconnectAll();
        // Ports are taken off the bus and the list together, so that the indexes of the next case
        // start from 0 again and its last logger is at loggers - 1.
        while (!ports.empty()) {
            bus.unplug(ports.back());
            ports.pop_back();
        }
        loggers.clear();
        plugLoggers(c.loggers);
        enumerate();
        log.clear();
        const int last = c.loggers - 1;
        // A thousand failures outlast the longest case, which makes 42 passes, so this port never
        // opens. The fault is bound to the last port alone; the ones before it must open as usual.
        bus.failNext(DriverCall::Open, FT_DEVICE_NOT_OPENED, 1000, ports[static_cast<std::size_t>(last)]);

        const auto start = clock.now();
        if (c.stage5)
            manager->connectAllStage5_FTDI();
        else
            manager->connectAllStage1_FTDI();
        // One try a second; the pass that starts after the limit is the last.
        const double elapsed = secondsSince(start);
        EXPECT_GT(elapsed, c.limitSeconds + 1);
        EXPECT_LT(elapsed, c.limitSeconds + 2.1);
        // With a limit of 10 s, passes start at 0, 1, ... 10 s and once more at 11 s, which makes
        // 12. Each of them logs both the cause and the failed connection, hence the same count for
        // both lines.
        const int passes = static_cast<int>(c.limitSeconds) + 2;
        EXPECT_EQ(countLines("Device " + std::to_string(last) + ": couldn't open device"), passes);
        EXPECT_EQ(countLines("Device " + std::to_string(last) + ": ftdi usb connection failed"), passes);

        AttachedDevice& closed = deviceAt(last);
        EXPECT_FALSE(closed.getFtdiConnected());
        // Stage 1 leaves the device unmarked so that stage 5 can still try it; running out of time
        // is final only there.
        EXPECT_EQ(closed.connectionFailed, c.stage5);
        EXPECT_EQ(countLines(" timed out on ftdi connection"), c.stage5 ? 1 : 0);
        if (c.stage5) {
            EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + std::to_string(last) + ": "
                                                              + closed.getSerialNumber()
                                                              + " timed out on ftdi connection"));
        }
        for (int i = 0; i < last; ++i)
            EXPECT_TRUE(deviceAt(i).getFtdiConnected());
        EXPECT_FALSE(manager->cancelRequested);
    }
}

TEST_F(PortOpening, AFailedConfigurationStepClosesThePortAndTheNextPassReopensIt)
{
    plugLoggers(2);
    enumerate();
    // The port opens but fails once while being configured, so the fault is used up by the first
    // pass and the second succeeds after a single one-second pause.
    bus.failNext(DriverCall::SetBaudRate, FT_IO_ERROR, 1, ports[1]);
    const auto opens = bus.callCount(DriverCall::Open);
    const auto start = clock.now();
    manager->connectAllStage1_FTDI();
    EXPECT_NEAR(secondsSince(start), 1.0, 0.01);
    // Three openings: one for port 0 and two for port 1. A fourth would mean that the port already
    // open was opened again.
    EXPECT_EQ(bus.callCount(DriverCall::Open) - opens, 3u);
    EXPECT_TRUE(deviceAt(1).getFtdiConnected());
    const auto texts = log.texts();
    const auto warning = std::find(texts.begin(), texts.end(), "Device 1: couldn't set baud rate");
    ASSERT_NE(warning, texts.end());
    // Guards the dereference below, which needs a line after the warning. The two must be
    // adjacent, cause first.
    ASSERT_NE(warning + 1, texts.end());
    EXPECT_EQ(*(warning + 1), "Device 1: ftdi usb connection failed");
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device 1: couldn't set baud rate"));
}

// The last logger stage 0 listed is pulled out and another plugged in before its port is opened:
// the count is as it was, and the port at its index is the newcomer's. Nothing is said to the
// newcomer under the other's name: its port is left closed, and the stage ends asking for the
// ports to be listed again.
TEST_F(PortOpening, APortThatIsNoLongerTheListedLoggersIsLeftAloneAndTheStageEnds)
{
    const struct Case {
        const char* name;
        bool sameSocket;  // the newcomer takes the socket, and so the location, of the one pulled out
        bool stage5;
    } cases[] = {{"another socket", false, false}, {"the same socket", true, false}, {"the same socket, stage 5", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        plugLoggers(2);
        enumerate();
        log.clear();
        // The listed serial and location are noted before the unplug, because the expected
        // warnings quote them after the newcomer has taken the place.
        const std::string listedSerial = deviceAt(1).getProductionCode();
        const std::uint32_t location = bus.status(ports[1]).locationId;
        bus.unplug(ports[1]);
        LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, 999);
        const std::uint32_t newLocation = c.sameSocket ? location : location + 2;
        const PortId port = bus.plug(emulation::EmulatedMachine::portOf(newcomer, newLocation));

        const auto start = clock.now();
        if (c.stage5)
            manager->connectAllStage5_FTDI();
        else
            manager->connectAllStage1_FTDI();
        EXPECT_LT(secondsSince(start), 0.01) << "no retry pause";
        EXPECT_TRUE(manager->cancelRequested);
        // In another socket the location gives the newcomer away and the warning quotes both
        // locations. In the same socket the location matches, so only the serial in the port's
        // EEPROM tells the two apart.
        const std::string line = c.sameSocket
            ? "Device 1: port holds " + newcomer.eepromSerial() + ", listed as " + listedSerial
            : "Device 1: port at location " + std::to_string(newLocation) + ", listed at " + std::to_string(location);
        EXPECT_TRUE(log.contains(log::Level::WARNING, line)) << line;
        EXPECT_TRUE(log.contains(log::Level::INFO, "Ports changed since they were listed"));
        const auto status = bus.status(port);
        EXPECT_FALSE(status.open);
        // No reset, purge or written byte may reach the newcomer, so the mismatch has to be
        // noticed before any of the port's configuration begins.
        EXPECT_EQ(status.resets, 0u);
        EXPECT_EQ(status.purges, 0u);
        EXPECT_EQ(status.bytesWritten, 0u);
        AttachedDevice& listed = deviceAt(1);
        EXPECT_FALSE(listed.getFtdiConnected());
        EXPECT_FALSE(listed.hasOpenPort());
        // Even stage 5 does not mark the listed device here, since the stage was cut short and did
        // not time out.
        EXPECT_FALSE(listed.connectionFailed);
    }
}

TEST_F(PortOpening, WithEveryPortOpenTheStageLeavesTheDriverAlone)
{
    plugLoggers(3);
    connectUpTo(1);
    // One counter per driver call, so that any extra call shows, even one that only lists or
    // queries devices.
    std::uint64_t before[ftdi::emu::kDriverCallCount];
    for (std::size_t call = 0; call < ftdi::emu::kDriverCallCount; ++call)
        before[call] = bus.callCount(static_cast<DriverCall>(call));
    manager->connectAllStage5_FTDI();
    for (std::size_t call = 0; call < ftdi::emu::kDriverCallCount; ++call)
        EXPECT_EQ(bus.callCount(static_cast<DriverCall>(call)), before[call]) << "call " << call;
}

TEST_F(PortOpening, AnUnplugDuringStageFiveEndsItWithoutMarkingAndALaterStageOneClearsTheFlag)
{
    plugLoggers(3);
    enumerate();
    // One failed opening per pass; the count is looked at once per pass, so the unplug lands
    // in the 22nd pass, which starts at 21 s, after the limit had passed.
    bus.failNext(DriverCall::Open, FT_DEVICE_NOT_OPENED, 22, ports[2]);
    bus.onCall(DriverCall::ListDeviceCount, 22, [this](EmulatedBus& b) { b.unplug(ports[0]); });
    const auto start = clock.now();
    manager->connectAllStage5_FTDI();
    EXPECT_GT(secondsSince(start), 21.0);
    EXPECT_TRUE(manager->cancelRequested);
    // Although the limit had passed, the unplug takes precedence: port 2 never opened, yet its
    // device is not marked and no time-out is logged.
    for (AttachedDevice* device : devices())
        EXPECT_FALSE(device->connectionFailed);
    EXPECT_FALSE(log.contains("timed out on ftdi connection"));

    manager->disconnectAll();
    enumerate();
    // Set by hand, so that the last check rests on stage 1 clearing the flag, whatever the calls
    // before it left there.
    manager->cancelRequested = true;
    manager->connectAllStage1_FTDI();
    EXPECT_EQ(manager->getNumDevices(), 2);
    EXPECT_FALSE(manager->cancelRequested);
}

}  // namespace
}  // namespace kiv
