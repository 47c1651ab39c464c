/*
 * Runs the first connection stage against an emulated driver bus and USB tree, and checks which
 * devices the manager then holds and what was done to their ports. A test plugs in ports, arms any
 * driver failures, runs the stage, and compares the lists with the emulator's call counters, port
 * states, log lines and clock. Plugging order matters because it decides the driver index of a
 * port, and unplugging one moves those behind it down. Many tests run the stage twice to see which
 * device objects survive a restart. The dock tests plug loggers in through the USB tree, so that
 * hub and slot can be worked out from their place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"
#include "tests/connect/DataSources/Connection/EmulatedMachineFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;
using namespace std::chrono_literals;

// Adds to the emulated machine what the tests below share: starting the stage, composing expected
// texts, and looking at or opening ports.
class Stage0 : public testing_support::EmulatedMachineFixture {
protected:
    void runStage0() { manager->connectAllStage0_Attached(); }

    // Builds the summary line the stage logs. The four counters between the MK4Plus and unknown
    // ones are fixed at 0, so a device counted under one of them makes the comparison fail.
    std::string countLine(int micro, int mk4, int mk4plus, int unknown)
    {
        return "Stage0: (3s: " + std::to_string(micro) + ") (4s: " + std::to_string(mk4) + ") (4ps: "
            + std::to_string(mk4plus) + ") (L: 0) (R: 0) (K: 0) (k: 0) (U: " + std::to_string(unknown) + ")";
    }

    // The index follows the order of plugLogger calls and is not the driver index. It stays valid
    // after a logger is unplugged, and at() throws if the index is too high.
    std::string serialOf(std::size_t logger) { return "MK" + loggers.at(logger)->identity().serialNumberText(); }

    bool anyPortOpen(const std::vector<PortId>& ports)
    {
        // Asks the emulator and not the devices, so a port left open is found even when no device
        // holds its handle any more.
        for (PortId port : ports) {
            if (bus.status(port).open)
                return true;
        }
        return false;
    }

    // Opens by driver index, so the device's index must still be current: call this right after a
    // stage and before anything is unplugged. The device is given the handle, which lets later
    // closing go through it.
    FT_HANDLE openPortOf(AttachedDevice& device)
    {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(FT_Open(device.ftdiIndex, &handle), FT_OK);
        device.setFtdiHandle(handle);
        return handle;
    }
};

TEST_F(Stage0, ListsEachFamilyIntoItsList)
{
    // The two cables reach the unknown list by different routes. The serial text of the first
    // cannot be parsed. The second has a well-formed one, but its description names code 99, which
    // matches no family.
    const std::vector<PortId> ports = {
        plugLogger(LoggerFamily::Micro, 11, 0x21),
        plugLogger(LoggerFamily::MK4, 12, 0x22),
        plugLogger(LoggerFamily::MK4Plus, 13, 0x23),
        plugCable("FT4ABC12", "USB Serial Cable", 0x24),
        plugCable("mK4uC_400001", "KIV99_other", 0x25),
    };
    log::ScopedObserver observer;
    runStage0();

    EXPECT_EQ(held(ConnectionManager::SLOT_MICRO), 1);
    EXPECT_EQ(held(ConnectionManager::SLOT_MK4), 1);
    EXPECT_EQ(held(ConnectionManager::SLOT_MK4PLUS), 1);
    EXPECT_EQ(held(ConnectionManager::SLOT_UNKNOWN), 2);
    EXPECT_EQ(manager->getNumDevices(), 5);
    EXPECT_TRUE(observer.contains(log::Level::INFO, countLine(1, 1, 1, 2)));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "parse production code fail: FT4ABC12 USB Serial Cable"));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "device type unrecognised: mK4uC_400001 KIV99_other"));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(observer.contains(log::Level::INFO, std::to_string(i) + ": " + loggers[i]->eepromSerial() + " "
                                                            + loggers[i]->eepromDescription()));

    // Ports were plugged in one after another on an empty bus, so the driver index equals the
    // plugging order, and the locations are those given to plugLogger.
    const struct {
        int slot;
        std::size_t logger;
        int index;
        std::uint32_t location;
        int deviceCode;
    } expected[] = {{0, 0, 0, 0x21, 15}, {1, 1, 1, 0x22, 16}, {2, 2, 2, 0x23, 18}};
    for (const auto& e : expected) {
        AttachedDevice& device = manager->getDevice(e.slot, 0);
        EXPECT_EQ(device.getSerialNumber(), serialOf(e.logger));
        EXPECT_EQ(device.ftdiIndex, e.index);
        EXPECT_EQ(device.getLocationId(), e.location);
        EXPECT_EQ(device.hubPortGroup, 2);
        EXPECT_EQ(device.getDeviceCode(), e.deviceCode);
        EXPECT_EQ(device.getProductionCode(), loggers[e.logger]->eepromSerial());
        EXPECT_EQ(device.getFtdiDescription(), loggers[e.logger]->eepromDescription());
        EXPECT_FALSE(device.hasOpenPort());
    }
    AttachedDevice& unknown = manager->getList(ConnectionManager::SLOT_UNKNOWN)[0];
    EXPECT_EQ(unknown.getDeviceCode(), -1);
    // Reading identities opens the ports, so this checks that the stage closes them again,
    // including those of the two unknown cables.
    EXPECT_FALSE(anyPortOpen(ports));
    EXPECT_TRUE(manager->getMotiDockIdentifiers().empty());
}

TEST_F(Stage0, NothingAttachedEmptiesTheLists)
{
    const PortId port = plugLogger(LoggerFamily::MK4, 1, 0x21);
    runStage0();
    ASSERT_EQ(manager->getNumDevices(), 1);
    // The first run has put a device in the list, so the second must actively empty it. An empty
    // bus is a valid result, not a failed attempt that would keep the old list.
    bus.unplug(port);
    log::ScopedObserver observer;
    runStage0();
    EXPECT_EQ(manager->getNumDevices(), 0);
    EXPECT_TRUE(observer.contains(countLine(0, 0, 0, 0)));
}

// A logger pulled out while stage 0 reads the ports moves every port after it down one index:
// what was read before is no list of what is attached. Whenever it is pulled out, the stage
// (with the workflow's rule that runs it again while the driver counts other than the lists
// hold) ends with each logger left held under the index of its own port, and none under a
// neighbour's.
TEST_F(Stage0, ALoggerPulledOutWhileThePortsAreReadLeavesNoLoggerUnderAnothersIndex)
{
    struct Case {
        const char* name;
        std::size_t pulled;  // the logger pulled out, by its place on the bus
        DriverCall call;  // just before the nth such call of the stage
        int nth;
    };
    const Case cases[] = {
        // The attempt's first count, the count before port 0, then the count before port 1.
        {"the first, before port 1 is read", 0, DriverCall::ListDeviceCount, 3},
        {"the first, before port 2 is read", 0, DriverCall::ListDeviceCount, 4},
        {"the second, before port 2 is read", 1, DriverCall::ListDeviceCount, 4},
        {"the first, as port 0's location is read", 0, DriverCall::ListLocation, 1},
        {"the first, as port 1's location is read", 0, DriverCall::ListLocation, 2},
        {"the first, as port 0 is opened", 0, DriverCall::Open, 1},
        {"the first, as port 1 is opened", 0, DriverCall::Open, 2},
        {"the second, as port 1's identity is read", 1, DriverCall::EeRead, 2},
        {"the first, as port 1 is closed", 0, DriverCall::Close, 2},
        {"the last, as port 2 is closed", 2, DriverCall::Close, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a manager without devices from the case before, because a restart
        // matches against what the lists already hold.
        manager = std::make_unique<ConnectionManager>();
        // Index 0 is asked for again each time, since the remaining ports move down after every
        // unplug.
        while (const auto port = bus.portAt(0))
            bus.unplug(*port);
        std::vector<PortId> ports;
        std::vector<std::string> serials;
        for (std::uint16_t i = 0; i < 3; ++i) {
            ports.push_back(plugLogger(LoggerFamily::Micro, static_cast<std::uint16_t>(40 + i), 0x21 + i));
            serials.push_back(serialOf(loggers.size() - 1));
        }
        const PortId pulled = ports[c.pulled];
        // The callback runs inside the stage, just before the chosen driver call, so the bus
        // changes between two steps of one pass. The port is captured by value and does not depend
        // on this loop's variables.
        bus.onCall(c.call, c.nth, [pulled](EmulatedBus& b) { b.unplug(pulled); });
        // Repeats the stage as the workflow would, until the driver's count equals the number
        // held. A logger pulled out at the last close may still be in the lists after one run.
        // Five runs bound the loop, and the assertion after it catches the case where they never
        // agree.
        for (int run = 0; run < 5; ++run) {
            runStage0();
            std::uint32_t attached = 0;
            ASSERT_EQ(FT_ListDevices(&attached, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
            if (static_cast<int>(attached) == manager->getNumDevices())
                break;
        }
        ASSERT_EQ(manager->getNumDevices(), 2);
        for (unsigned i = 0; i < 2; ++i) {
            AttachedDevice& device = manager->getDevice(ConnectionManager::SLOT_MICRO, i);
            // The serial number leads back to the port the logger was plugged into, whatever its
            // index is now.
            const auto own = std::find(serials.begin(), serials.end(), device.getSerialNumber());
            ASSERT_NE(own, serials.end());
            EXPECT_NE(own - serials.begin(), static_cast<long>(c.pulled)) << "the pulled-out logger is held";
            // This is the point of the test. If the first logger is pulled out, the second must be
            // held under index 0, because its port has moved there. An index of 1 would open the
            // third logger's port under the second's name.
            EXPECT_EQ(bus.portAt(device.ftdiIndex), ports[own - serials.begin()])
                << device.getSerialNumber() << " is held under the index of another's port";
        }
    }
}

TEST_F(Stage0, PortsSharingALocationAreRecycledAndTheAttemptRepeated)
{
    const PortId a = plugLogger(LoggerFamily::MK4, 1, 0x21);
    ftdi::emu::PortSetup spec = loggerPort(LoggerFamily::MK4, 2, 0x21);
    // Only this port comes back at a new location. Without that, both would share 0x21 after every
    // re-cycle and no attempt could succeed.
    spec.locationAfterCycle = 0x22;
    const PortId b = bus.plug(spec);
    const auto start = clock.now();
    runStage0();

    // A re-cycled port comes back behind the others, so the index of the next entry may
    // name the same port again; the attempts go on until both locations differ.
    EXPECT_GE(bus.status(a).cycles, 1u);
    EXPECT_GE(bus.status(b).cycles, 1u);
    const unsigned cycles = bus.status(a).cycles + bus.status(b).cycles;
    // Each failed attempt re-cycles two entries, so the total is even even if one port was hit
    // twice.
    EXPECT_EQ(cycles % 2, 0u);
    const auto attempts = cycles / 2 + 1;
    // A re-cycle takes 3500 ms, and 100 ms pass between attempts. With two re-cycles there are two
    // attempts, which gives 2 * 3500 + 100 = 7100 ms.
    EXPECT_EQ(clock.now() - start, cycles * 3500ms + (attempts - 1) * 100ms);
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 2);
    std::vector<std::uint32_t> locations;
    manager->forEachDevice([&](AttachedDevice& d) { locations.push_back(d.getLocationId()); });
    // Re-cycled ports change places on the bus, so the order of the devices is not fixed and the
    // locations are sorted before comparing.
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(locations, (std::vector<std::uint32_t>{0x21, 0x22}));
    EXPECT_FALSE(anyPortOpen({a, b}));
}

TEST_F(Stage0, FailedRecycleStillClosesThePort)
{
    const PortId a = plugLogger(LoggerFamily::MK4, 1, 0x21);
    const PortId b = plugLogger(LoggerFamily::MK4, 2, 0x21);
    // One hundred failures outlast all attempts of the stage. The locations stay equal, so nothing
    // may be listed, yet each port opened for the re-cycle still has to be closed.
    bus.failNext(DriverCall::CyclePort, FT_OTHER_ERROR, 100);
    runStage0();
    EXPECT_EQ(manager->getNumDevices(), 0);
    EXPECT_EQ(bus.status(a).cycles, 0u);
    EXPECT_FALSE(anyPortOpen({a, b}));
}

TEST_F(Stage0, EepromFailureRepeatsTheAttempt)
{
    const PortId port = plugLogger(LoggerFamily::MK4Plus, 1, 0x21);
    // Two failures mean the third attempt succeeds, hence three EEPROM reads and two pauses of 100
    // ms below.
    bus.failNext(DriverCall::EeRead, FT_EEPROM_READ_FAILED, 2);
    const auto start = clock.now();
    runStage0();
    EXPECT_EQ(held(ConnectionManager::SLOT_MK4PLUS), 1);
    EXPECT_EQ(bus.callCount(DriverCall::EeRead), 3u);
    EXPECT_EQ(clock.now() - start, 200ms);
    EXPECT_FALSE(bus.status(port).open);
}

TEST_F(Stage0, TenFailedAttemptsLeaveTheListsAsTheyWere)
{
    plugLogger(LoggerFamily::MK4, 1, 0x21);
    runStage0();
    ASSERT_EQ(manager->getNumDevices(), 1);
    AttachedDevice* kept = &manager->getDevice(ConnectionManager::SLOT_MK4, 0);

    const PortId port = plugLogger(LoggerFamily::MK4, 2, 0x22);
    // The failure is limited to the new port. The first logger stays readable, which shows that
    // one bad port makes the whole attempt fail.
    bus.failNext(DriverCall::EeRead, FT_EEPROM_READ_FAILED, 100, port);
    log::ScopedObserver observer;
    const auto start = clock.now();
    runStage0();
    EXPECT_EQ(manager->getNumDevices(), 1);
    // Comparing addresses proves that the device object itself was kept, not replaced by an equal
    // one. Pointers held elsewhere stay usable after a failed stage.
    EXPECT_EQ(&manager->getDevice(ConnectionManager::SLOT_MK4, 0), kept);
    // One read belongs to the first run. Each of the ten attempts then reads both ports, the first
    // with success and the second without, so 1 + 2 * 10 = 21.
    EXPECT_EQ(bus.callCount(DriverCall::EeRead), 1u + 2u * 10u);
    // Ten attempts have nine pauses between them, so there is no wait after the last one.
    EXPECT_EQ(clock.now() - start, 900ms);
    // The summary is logged even after failure and counts the devices that were kept, but the list
    // of USB locations is left out.
    EXPECT_TRUE(observer.contains(countLine(0, 1, 0, 0)));
    EXPECT_FALSE(observer.contains("Usb locations"));
}

TEST_F(Stage0, InvalidSerialTextsFailEveryAttempt)
{
    // The description is one the MK4 family accepts, so the serial text alone causes the failure:
    // nothing after the underscore, nothing before it, or the same serial number on two ports.
    const struct {
        std::vector<std::string> serials;
    } cases[] = {{{"mK4uC_"}}, {{"_400001"}}, {{"mK4uC_400001", "mK4uC_400001"}}};
    for (const auto& c : cases) {
        std::vector<PortId> ports;
        std::uint32_t location = 0x21;
        for (const std::string& serial : c.serials)
            ports.push_back(plugCable(serial, "KIV16_x", location++));
        runStage0();
        EXPECT_EQ(manager->getNumDevices(), 0) << c.serials[0];
        EXPECT_FALSE(anyPortOpen(ports));
        // The bus must be empty before the next row, or its ports would be read together with
        // these.
        for (PortId port : ports)
            bus.unplug(port);
    }
}

TEST_F(Stage0, OlderFormatSerialMayRepeat)
{
    // This form yields no serial number, so the rule against duplicates does not apply and both
    // cables are listed.
    plugCable("OLD-MK3uC-7", "KIV15", 0x21);
    plugCable("OLD-MK3uC-7", "KIV15", 0x22);
    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MICRO), 2);
    EXPECT_EQ(manager->getDevice(ConnectionManager::SLOT_MICRO, 0).getSerialNumber(), "NO_SERIAL");
}

TEST_F(Stage0, RestartKeepsDevicesFoundAgainBySerial)
{
    const PortId a = plugLogger(LoggerFamily::MK4, 1, 0x21);
    plugLogger(LoggerFamily::MK4, 2, 0x22);
    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 2);
    AttachedDevice* second = &manager->getDevice(ConnectionManager::SLOT_MK4, 1);
    // These two values serve as marks: they can only be present after the restart if the same
    // object was carried over.
    second->setDeviceInfoRead(true);
    second->setBatteryVoltage(3.9f);

    bus.unplug(a);  // the second port moves down to index 0
    plugLogger(LoggerFamily::MK4, 3, 0x23);
    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 2);
    // The device has moved from second to first place in its list, but its address is unchanged.
    // Only its index was brought up to date, from 1 to 0.
    EXPECT_EQ(&manager->getDevice(ConnectionManager::SLOT_MK4, 0), second);
    EXPECT_EQ(second->ftdiIndex, 0);
    EXPECT_TRUE(second->getDeviceInfoRead());
    EXPECT_FLOAT_EQ(second->getBatteryVoltage(), 3.9f);
    // The third logger takes the freed second place as a new device. serialOf(2) is right although
    // only two loggers are attached, because the first still counts.
    EXPECT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 1).getSerialNumber(), serialOf(2));
    EXPECT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 1).ftdiIndex, 1);
}

TEST_F(Stage0, RestartKeepsDevicesWithoutSerialWhilePortStaysPut)
{
    // Serial digits that are no number leave the serial unknown.
    const PortId x = plugCable("mK4uC_ABCDEF", "KIV16_x", 0x21);
    plugCable("mK4uC_ABCDEG", "KIV16_x", 0x22);
    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 2);
    EXPECT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 0).getSerialNumber(), "NO_SERIAL");
    // Different voltages tell the two devices apart, as both report the same missing serial
    // number.
    manager->getDevice(ConnectionManager::SLOT_MK4, 0).setBatteryVoltage(3.7f);
    manager->getDevice(ConnectionManager::SLOT_MK4, 1).setBatteryVoltage(3.8f);

    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 2);
    EXPECT_FLOAT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 0).getBatteryVoltage(), 3.7f);
    EXPECT_FLOAT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 1).getBatteryVoltage(), 3.8f);

    bus.unplug(x);  // the other port changes its index: it is taken for a new device
    runStage0();
    ASSERT_EQ(held(ConnectionManager::SLOT_MK4), 1);
    // A voltage of 0 shows a newly made device: the marked 3.8 is gone, because without a serial
    // number there was no match once the index fell from 1 to 0.
    EXPECT_FLOAT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 0).getBatteryVoltage(), 0.0f);
    EXPECT_EQ(manager->getDevice(ConnectionManager::SLOT_MK4, 0).getProductionCode(), "mK4uC_ABCDEG");
}

TEST_F(Stage0, RestartClosesKeptPortsOnceAndClearsTheirConnection)
{
    const PortId port = plugLogger(LoggerFamily::Micro, 1, 0x21);
    runStage0();
    AttachedDevice& device = manager->getDevice(ConnectionManager::SLOT_MICRO, 0);
    // Puts the device in the state of a finished connection, with an open port, flags set and a
    // reading stored, so that the restart has something to clear.
    openPortOf(device);
    device.setFtdiConnected(true);
    device.setKivConnected(true);
    device.setDeviceInfoRead(true);
    device.setActivelyRecording(true);
    device.connectionFailed = true;
    device.accelReadings.push_back({1, 2, 3});

    const auto closesBefore = bus.callCount(DriverCall::Close);
    runStage0();
    ASSERT_EQ(&manager->getDevice(ConnectionManager::SLOT_MICRO, 0), &device);
    EXPECT_FALSE(device.hasOpenPort());
    EXPECT_FALSE(bus.status(port).open);
    // One close of the device's port, one after the EEPROM read.
    EXPECT_EQ(bus.callCount(DriverCall::Close) - closesBefore, 2u);
    EXPECT_FALSE(device.getFtdiConnected());
    EXPECT_FALSE(device.getKivConnected());
    EXPECT_FALSE(device.getActivelyRecording());
    EXPECT_FALSE(device.getConnectionFailed());
    EXPECT_TRUE(device.accelReadings.empty());
    // What was read from the logger survives the restart, while everything about the connection
    // itself is reset.
    EXPECT_TRUE(device.getDeviceInfoRead());

    // The port is already closed at this point. Disconnecting must not pass the old handle to the
    // driver a second time.
    const auto closesBeforeDisconnect = bus.callCount(DriverCall::Close);
    manager->disconnectAll();
    EXPECT_EQ(bus.callCount(DriverCall::Close), closesBeforeDisconnect);
}

TEST_F(Stage0, DisconnectAllSaysGoodbyeClosesAndEmptiesEveryList)
{
    const PortId open = plugLogger(LoggerFamily::MK4Plus, 1, 0x21);
    plugLogger(LoggerFamily::Micro, 2, 0x22);
    plugCable("FT4ABC12", "USB Serial Cable", 0x23);
    runStage0();
    ASSERT_EQ(manager->getNumDevices(), 3);
    // Just one of the three devices has an open port, so the list must be emptied of devices with
    // and without a handle.
    openPortOf(manager->getDevice(ConnectionManager::SLOT_MK4PLUS, 0));

    const auto purgesBefore = bus.status(open).purges;
    manager->disconnectAll();
    EXPECT_EQ(manager->getNumDevices(), 0);
    EXPECT_FALSE(bus.status(open).open);
    // Leaving an open port takes one purge and a single written byte. That total also shows that
    // the stage itself wrote nothing to the logger.
    EXPECT_EQ(bus.status(open).purges, purgesBefore + 1);
    EXPECT_EQ(bus.status(open).bytesWritten, 1u);
}

TEST_F(Stage0, NewConnectionStartsWithoutTheCancelFlagOfTheLastOne)
{
    plugCable("FT4ABC12", "USB Serial Cable", 0x21);
    // A cancel left over from an earlier connection would otherwise stop this one. The stage
    // clears it at its start and still lists the cable.
    manager->cancelRequested = true;
    runStage0();
    EXPECT_FALSE(manager->isCancelRequested());
    EXPECT_EQ(manager->getNumDevices(), 1);
}

TEST_F(Stage0, PortIsRestoredToItsSettingsAndClosedOnce)
{
    const PortId port = plugLogger(LoggerFamily::MK4, 1, 0x21);
    runStage0();
    AttachedDevice& device = manager->getDevice(ConnectionManager::SLOT_MK4, 0);
    FT_HANDLE handle = openPortOf(device);
    // All three settings are moved away from the expected ones first, so that each comparison
    // below proves a change.
    FT_SetBaudRate(handle, 2000000);
    FT_SetLatencyTimer(handle, 10);
    FT_SetFlowControl(handle, FT_FLOW_DTR_DSR, 0x11, 0x13);
    const auto purges = bus.status(port).purges;

    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
    const ftdi::emu::PortSettings settings = bus.status(port).settings;
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_EQ(settings.latencyMs, 2);
    EXPECT_EQ(settings.flowControl, FT_FLOW_NONE);
    EXPECT_EQ(bus.status(port).purges, purges + 1);

    const auto closes = bus.callCount(DriverCall::Close);
    device.closeFtdiHandle();
    // The second call must not reach the driver, as the counter below allows one close for both.
    device.closeFtdiHandle();
    EXPECT_EQ(bus.callCount(DriverCall::Close), closes + 1);
    const auto calls = bus.callCount(DriverCall::SetBaudRate);
    // With the port closed, restoring the settings must make no baud rate call, so callers may run
    // it without checking for an open port first.
    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
    EXPECT_EQ(bus.callCount(DriverCall::SetBaudRate), calls);
    EXPECT_FALSE(bus.status(port).open);
}

// Attaches loggers through hubs instead of placing them directly on the bus, which gives them
// locations that reflect their path.
class Stage0Docks : public Stage0 {
protected:
    AttachedDevice& only(int slot)
    {
        // A wrong count is reported but does not stop the test, so getDevice(slot, 0) is still
        // called when the list is empty.
        EXPECT_EQ(held(slot), 1);
        return manager->getDevice(slot, 0);
    }
    void expectPlace(int slot, const std::string& identifier, int dockSlot)
    {
        AttachedDevice& device = only(slot);
        EXPECT_EQ(device.getMotiDockIdentifier(), identifier) << "list " << slot;
        EXPECT_EQ(device.getMotiDockSlotIndex(), dockSlot) << "list " << slot;
    }

    // Initialised after the base fixture has been built, so the tree already exists. The 1 becomes
    // the first hex digit of the locations below this root.
    usb::EmulatedUsbTree::HubId root = tree.addRootHub(1, 4);
};

TEST_F(Stage0Docks, LoggersInADockGetItsIdentifierAndSlot)
{
    const auto dock = tree.addDock(root, 3, "DOCK-A", 4);
    tree.plugSerialPort(dock, 1, loggerPort(LoggerFamily::Micro, 1));
    tree.plugSerialPort(dock, 2, loggerPort(LoggerFamily::MK4, 2));
    tree.plugSerialPort(root, 2, loggerPort(LoggerFamily::MK4Plus, 3));
    log::ScopedObserver observer;
    runStage0();

    expectPlace(ConnectionManager::SLOT_MICRO, "DOCK-A", 1);
    expectPlace(ConnectionManager::SLOT_MK4, "DOCK-A", 2);
    // A logger outside the dock gets "NotDock" and slot 99 here. In the tests where no dock is
    // found at all, the identifier stays empty instead.
    expectPlace(ConnectionManager::SLOT_MK4PLUS, "NotDock", 99);
    EXPECT_EQ(manager->getMotiDockIdentifiers(), std::vector<std::string>{"DOCK-A"});
    EXPECT_TRUE(observer.contains(log::Level::INFO, "-----------------Usb locations----------------------"));
    // The number in brackets is the location in decimal. Its hex digits are the path: root 1, port
    // 3, port 1 is 0x131 = 305, and root 1, port 2 is 0x12 = 18.
    EXPECT_TRUE(observer.contains(log::Level::INFO, "DOCK-A: (1) " + serialOf(0) + " (305)"));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "NotDock: (99) " + serialOf(2) + " (18)"));
}

TEST_F(Stage0Docks, TwoDocksOnDifferentPorts)
{
    tree.plugSerialPort(tree.addDock(root, 3, "DOCK-B", 4), 4, loggerPort(LoggerFamily::Micro, 1));
    tree.plugSerialPort(tree.addDock(root, 4, "DOCK-A", 4), 1, loggerPort(LoggerFamily::MK4, 2));
    runStage0();
    expectPlace(ConnectionManager::SLOT_MICRO, "DOCK-B", 4);
    expectPlace(ConnectionManager::SLOT_MK4, "DOCK-A", 1);
    // DOCK-A comes first although DOCK-B was plugged in before it.
    EXPECT_EQ(manager->getMotiDockIdentifiers(), (std::vector<std::string>{"DOCK-A", "DOCK-B"}));
}

TEST_F(Stage0Docks, TwoDocksOnTheSamePortNumberOfHubsAtDifferentDepths)
{
    // Puts both docks on a port 3, one under the root and one under this hub, so comparing the
    // port number alone would mix them up. The whole path has to match.
    const auto hub = tree.addHub(root, 2, 4, {"Other Maker", "USB Hub", ""});
    tree.plugSerialPort(tree.addDock(root, 3, "DOCK-NEAR", 4), 1, loggerPort(LoggerFamily::Micro, 1));
    tree.plugSerialPort(tree.addDock(hub, 3, "DOCK-FAR", 4), 2, loggerPort(LoggerFamily::MK4, 2));
    runStage0();
    expectPlace(ConnectionManager::SLOT_MICRO, "DOCK-NEAR", 1);
    expectPlace(ConnectionManager::SLOT_MK4, "DOCK-FAR", 2);
}

TEST_F(Stage0Docks, MakersHubThatIsNoDockAssignsNothing)
{
    // The maker matches but the product text is not that of a dock, so neither the identifier
    // HUB-1 nor a slot may be taken over.
    const auto hub = tree.addHub(root, 3, 4, {"KIV Technologies Ltd", "motiHUB", "HUB-1"});
    tree.plugSerialPort(hub, 1, loggerPort(LoggerFamily::Micro, 1));
    runStage0();
    expectPlace(ConnectionManager::SLOT_MICRO, "", 99);
    EXPECT_TRUE(manager->getMotiDockIdentifiers().empty());
}

TEST_F(Stage0Docks, HubThatCannotBeOpenedContributesNothing)
{
    const auto dock = tree.addDock(root, 3, "DOCK-A", 4);
    tree.plugSerialPort(dock, 1, loggerPort(LoggerFamily::Micro, 1));
    // The dock hangs below the root, so failing to open the root hides it as well. The logger is
    // still listed, because the driver finds it without the hubs.
    tree.setHubFault(root, usb::EmulatedUsbTree::HubFault::CannotOpen);
    runStage0();
    expectPlace(ConnectionManager::SLOT_MICRO, "", 99);
}

// The length byte is whatever the caller passes and is not calculated, so a test can make it
// disagree with the data. Each character takes two bytes, low byte first, after a two-byte header:
// the 8 characters of "motiDOCK" need 2 + 16 = 18.
std::vector<std::uint8_t> descriptor(std::uint8_t length, std::uint8_t type, const std::u16string& text)
{
    std::vector<std::uint8_t> bytes{length, type};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST_F(Stage0Docks, DescriptorsAreCheckedBeforeTheyAreRead)
{
    // Drops the last byte so that length and data agree at 17. The fault is then only the half
    // character at the end.
    const auto odd = [] {
        auto bytes = descriptor(17, 3, u"motiDOCK");
        bytes.pop_back();
        return bytes;
    };
    // The index selects the text being replaced: 0 is the language list, 2 the product and 3 the
    // identifier. In the row with length 20, only 18 bytes follow, so trusting the length would
    // read past the end. For the rows that are docks, only the number of identifiers is checked,
    // not their text.
    const struct {
        const char* what;
        std::uint8_t index;
        std::vector<std::uint8_t> bytes;
        bool dock;
    } cases[] = {
        {"well-formed product", 2, descriptor(18, 3, u"motiDOCK"), true},
        {"odd length", 2, odd(), false},
        {"wrong type", 2, descriptor(18, 4, u"motiDOCK"), false},
        {"length beyond the reply", 2, descriptor(20, 3, u"motiDOCK"), false},
        {"empty reply", 2, {}, false},
        {"two languages", 0, {6, 3, 0x09, 0x04, 0x07, 0x04}, true},
        {"identifier with non-ASCII text", 3, descriptor(12, 3, u"D\u00e9ck"), true},
    };
    for (const auto& c : cases) {
        manager = std::make_unique<ConnectionManager>();
        // A tree for this row alone keeps the altered descriptor away from the other rows.
        usb::EmulatedUsbTree local(bus);
        usb::setHubAccess(&local);
        const auto localRoot = local.addRootHub(2, 4);
        const auto dock = local.addDock(localRoot, 3, "DOCK-A", 4);
        const PortId port = local.plugSerialPort(dock, 1, loggerPort(LoggerFamily::Micro, 1));
        // Port 3 of the local root is where the dock was added, so this replaces one text of the
        // dock and leaves its others intact.
        local.setRawStringDescriptor(localRoot, 3, c.index, c.bytes);
        runStage0();
        if (c.dock)
            EXPECT_EQ(manager->getMotiDockIdentifiers().size(), 1u) << c.what;
        else
            EXPECT_TRUE(manager->getMotiDockIdentifiers().empty()) << c.what;
        // The local tree is destroyed at the end of this pass, so hub access must be pointed back
        // first or it would refer to a dead object. The logger sits on the shared bus and has to
        // be unplugged separately.
        usb::setHubAccess(&tree);
        bus.unplug(port);
    }
}

}  // namespace
}  // namespace kiv
