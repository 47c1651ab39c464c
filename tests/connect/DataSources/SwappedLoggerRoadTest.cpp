// A logger pulled out and another plugged in at the same moment leaves the driver's count of
// ports as it was, while the ports behind the indices are others. Whenever that happens before
// the ports are opened, each logger is downloaded under its own serial: the one that went is not
// held, and the one that came is held under nobody else's.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/DeviceDownloadState.h"
#include "emulation/ftdi/DriverCall.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;
using ftdi::emu::PortId;

class SwappedLogger : public testing_support::DeviceRoadFixture {
protected:
    // Stages 0 to 8 as the window takes them: stage 0 again while the driver counts other than
    // the lists hold, and again after a stage that saw the attached loggers change.
    // `betweenStages` runs once, when the first stage 0 that agreed with the driver has ended.
    void connectAsTheWindowDoes(const std::function<void()>& betweenStages)
    {
        const auto& stages = KivUsbManager::connectStages();
        bool betweenDone = false;
        for (int run = 0; run < 20; ++run) {
            ASSERT_TRUE(runJob(stages[0].start, stages[0].check));
            if (usbManager->getNumFtdiDevices() != static_cast<unsigned>(usbManager->getNumDevices()))
                continue;
            if (betweenStages && !betweenDone) {
                betweenDone = true;
                betweenStages();
            }
            bool startOver = false;
            for (std::size_t stage = 1; stage < stages.size() && !startOver; ++stage) {
                ASSERT_TRUE(runJob(stages[stage].start, stages[stage].check)) << "stage " << stage;
                startOver = usbManager->isCancelRequested();
            }
            if (!startOver)
                return;
        }
        FAIL() << "the connection never settled";
    }

    // The port each serial's logger sits on.
    std::map<std::string, PortId> portOfSerial;
};

TEST_F(SwappedLogger, IsNeverDownloadedUnderTheSerialOfTheLoggerItReplaced)
{
    enum class Where { Loose, Dock };
    struct Case {
        const char* name;
        Where where;
        bool neighbour;  // a third logger stays on the port after the first (dock slot 3)
        unsigned inSlot;  // the dock slot the newcomer goes into (slot 1 comes out)
        bool sameSocket;  // loose: the newcomer takes the very socket, and so the location, of the one pulled out
        std::optional<DriverCall> call;  // the swap, just before the nth such call of the stage...
        int nth;  // ...or, with no call, between stage 0 and stage 1
    };
    // The calls of stage 0, counted from its start: the count, then per port the count, its
    // location, the open, the identity and the close; then the count once more.
    const Case cases[] = {
        {"loose, as port 0 is closed", Where::Loose, false, 0, false, DriverCall::Close, 1},
        {"loose, between port 0's location and its identity", Where::Loose, false, 0, false, DriverCall::Open, 1},
        {"loose, beside a neighbour, before port 1 is read", Where::Loose, true, 0, false,
         DriverCall::ListDeviceCount, 3},
        {"loose, in the same socket, between stage 0 and stage 1", Where::Loose, false, 0, true, std::nullopt, 0},
        {"loose, beside a neighbour, between stage 0 and stage 1", Where::Loose, true, 0, false, std::nullopt, 0},
        {"dock, slot 1 out, slot 2 in, as port 0 is closed", Where::Dock, false, 2, false, DriverCall::Close, 1},
        {"dock, slot 1 out, slot 4 in, beside slot 3, before port 1 is read", Where::Dock, true, 4, false,
         DriverCall::ListDeviceCount, 3},
        {"dock, slot 1 out, slot 2 in, beside slot 3, as port 1 is closed", Where::Dock, true, 2, false,
         DriverCall::Close, 2},
        {"dock, slot 1 out, slot 4 in, between stage 0 and stage 1", Where::Dock, false, 4, false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        portOfSerial.clear();
        // Serials 821 (pulled out), 822 (plugged in) and 823 (stays).
        emulator::LoggerEmulator& first = makeLogger(LoggerFamily::MK4, 821);
        emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, 822);
        std::function<void()> swap;
        if (c.where == Where::Loose) {
            const PortId out = bus.plug(portOf(first, 0x21));
            portOfSerial["MK" + first.identity().serialNumberText()] = out;
            if (c.neighbour) {
                emulator::LoggerEmulator& stays = makeLogger(LoggerFamily::MK4, 823);
                portOfSerial["MK" + stays.identity().serialNumberText()] = bus.plug(portOf(stays, 0x23));
            }
            const std::uint32_t location = c.sameSocket ? 0x21 : 0x22;
            swap = [this, out, &newcomer, location] {
                bus.unplug(out);
                portOfSerial["MK" + newcomer.identity().serialNumberText()] = bus.plug(portOf(newcomer, location));
            };
        } else {
            const auto dock = addDock();
            portOfSerial["MK" + first.identity().serialNumberText()] = tree.plugSerialPort(dock, 1, portOf(first));
            if (c.neighbour) {
                emulator::LoggerEmulator& stays = makeLogger(LoggerFamily::MK4, 823);
                portOfSerial["MK" + stays.identity().serialNumberText()] = tree.plugSerialPort(dock, 3, portOf(stays));
            }
            swap = [this, dock, &newcomer, slot = c.inSlot] {
                tree.removeDevice(dock, 1);
                portOfSerial["MK" + newcomer.identity().serialNumberText()] =
                    tree.plugSerialPort(dock, slot, portOf(newcomer));
            };
        }
        const std::string pulledOut = "MK" + first.identity().serialNumberText();
        if (c.call)
            bus.onCall(*c.call, c.nth, [swap](EmulatedBus&) { swap(); });

        ASSERT_NO_FATAL_FAILURE(connectAsTheWindowDoes(c.call ? std::function<void()>() : swap));
        download();

        const std::size_t expected = c.neighbour ? 2 : 1;
        ASSERT_EQ(devices().size(), expected);
        for (AttachedDevice* device : devices()) {
            const std::string serial = device->getSerialNumber();
            EXPECT_NE(serial, pulledOut) << "the logger pulled out is held";
            ASSERT_TRUE(portOfSerial.contains(serial)) << serial;
            const PortId own = portOfSerial.at(serial);
            EXPECT_EQ(bus.portAt(device->ftdiIndex), own) << serial << " is held under another's index";
            EXPECT_EQ(device->getLocationId(), bus.status(own).locationId) << serial << " holds another's location";
            EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << serial;
        }
        // Each file under a serial holds that serial's logger's recording.
        expectFilesHoldTheRecordings();
        EXPECT_EQ(datxFiles(), expected);
    }
}

}  // namespace
}  // namespace kiv
