// A logger pulled out and another plugged in at the same moment leaves the driver's count of
// ports as it was, while the ports behind the indices are others. Whenever that happens before
// the ports are opened, each logger is downloaded under its own serial: the one that went is not
// held, and the one that came is held under nobody else's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connect/DataSources/DeviceDownloadState.h"
#include "core/parse/DatxFileParser.h"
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

    // The jobs of a road after the connection stages, numbered on from them.
    static constexpr int kBatteryTest = 9;
    static constexpr int kDownload = 10;
    static constexpr int kProgramming = 11;

    // Roads as the window takes them: stages 0 to 8 (stage 0 again while the driver counts other
    // than the lists hold, and after a stage or the battery test that saw the attached loggers
    // change), the battery test, the download and the programming; then another road while the
    // driver lists other ports than those held, as the window takes up a logger that arrived
    // during the road before. `beforeJob` runs just before each job starts, with its number.
    void roadsAsTheWindowTakesThem(const std::function<void(int)>& beforeJob)
    {
        const auto& stages = KivUsbManager::connectStages();
        const auto run = [&](int job, const KivUsbManager::Job& j) {
            beforeJob(job);
            return runJob(j.start, j.check);
        };
        for (int road = 0; road < 3; ++road) {
            if (road > 0) {
                if (usbManager->portsAsListed())
                    return;
                usbManager->disconnectDevices();
            }
            bool connected = false;
            for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
                ASSERT_TRUE(run(0, stages[0]));
                if (usbManager->getNumFtdiDevices() != static_cast<unsigned>(usbManager->getNumDevices()))
                    continue;
                bool startOver = false;
                for (std::size_t stage = 1; stage < stages.size() && !startOver; ++stage) {
                    ASSERT_TRUE(run(static_cast<int>(stage), stages[stage])) << "stage " << stage;
                    startOver = usbManager->isCancelRequested();
                }
                if (startOver)
                    continue;
                const KivUsbManager::Job batteryTest{&KivUsbManager::startThread_BatteryTest,
                                                     &KivUsbManager::checkThreadComplete_BatteryTest};
                ASSERT_TRUE(run(kBatteryTest, batteryTest));
                connected = !usbManager->isCancelRequested();
            }
            ASSERT_TRUE(connected) << "the connection never settled";
            beforeJob(kDownload);
            ASSERT_NO_FATAL_FAILURE(download());
            beforeJob(kProgramming);
            ASSERT_NO_FATAL_FAILURE(program("SWAP"));
        }
        FAIL() << "the ports were still other than those held after three roads";
    }

    // The serial each ".datx" file in the download folder bears, once it is checked that the file
    // holds the recording that the logger of that serial held (`recorded`, by serial).
    std::multiset<std::string> filedSerials(const std::map<std::string, std::vector<std::uint8_t>>& recorded)
    {
        std::multiset<std::string> serials;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            if (entry.path().extension() != ".datx")
                continue;
            DatxFileParser parsed;
            parsed.parseFile(out.str() + "/", entry.path().stem().string(), ".datx");
            EXPECT_EQ(parsed.getStatus(), DATX_STATUS_OK) << entry.path();
            const std::string serial = parsed.getHeader().getSerialNumberString();
            serials.insert(serial);
            const auto held = recorded.find(serial);
            if (held == recorded.end()) {
                ADD_FAILURE() << entry.path() << " bears " << serial << ", no logger's serial";
                continue;
            }
            const std::vector<std::uint8_t> file = testing_support::fileBytes(entry.path());
            EXPECT_TRUE(file.size() >= testing_support::kHeaderBlockBytes + held->second.size()
                        && std::equal(held->second.begin(), held->second.end(),
                                      file.begin() + testing_support::kHeaderBlockBytes))
                << entry.path() << " does not hold the recording of " << serial;
        }
        return serials;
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

// A logger swapped for another in the same socket while its road is under way leaves the
// driver's count of ports and the port's place as they were; only the handle of the logger that
// went fails from then on. The swap is seen at the next request to that port: the road goes on
// with nothing more of the logger that went, nothing of either logger is filed under the other's
// serial or set up in the other's place, and the newcomer is taken on its own road, which ends
// about as long after the swap as a clean road after its start (it took minutes when the checks
// knew the logger only by its port's place).
TEST_F(SwappedLogger, InTheSameSocketIsSeenAtTheNextRequestToItsPort)
{
    using namespace std::chrono_literals;
    // What the swap may add to the newcomer's road beyond a clean road's time.
    constexpr auto kSeenWithin = 5s;

    // A clean road's time, from its start to its logger's set-up.
    emulator::LoggerEmulator& alone = makeLogger(LoggerFamily::MK4, 830);
    bus.plug(portOf(alone, 0x21));
    const auto cleanStart = clock.now();
    ASSERT_NO_FATAL_FAILURE(roadsAsTheWindowTakesThem([](int) {}));
    ASSERT_TRUE(alone.lastSetUpAt());
    const auto cleanRoad = *alone.lastSetUpAt() - cleanStart;

    struct Case {
        const char* name;
        bool docked;  // in slot 1 of a motiDOCK, else loose
        int job;  // the swap, in this job...
        int nthWrite;  // ...just before the job's nth write
    };
    const Case cases[] = {
        {"loose, in stage 2, as the handshake is asked for", false, 2, 2},  // after its "d"
        {"loose, in stage 3, after the device time", false, 3, 2},
        {"loose, in stage 4, after its first request", false, 4, 2},
        // Its clock is read twice first.
        {"loose, just before the programming reads the parameters", false, kProgramming, 3},
        {"loose, in the battery test", false, kBatteryTest, 5},
        {"loose, in the download", false, kDownload, 2},
        {"in a dock slot, in stage 4, after its first request", true, 4, 2},
        {"in a dock slot, just before the programming reads the parameters", true, kProgramming, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        emulator::LoggerEmulator& first = makeLogger(LoggerFamily::MK4, 831);
        emulator::LoggerEmulator& newcomer = makeLogger(LoggerFamily::MK4, 832);
        const std::string firstSerial = "MK" + first.identity().serialNumberText();
        const std::string newSerial = "MK" + newcomer.identity().serialNumberText();
        const std::map<std::string, std::vector<std::uint8_t>> recorded = {
            {firstSerial, testing_support::recordedData(first)}, {newSerial, testing_support::recordedData(newcomer)}};
        std::function<void()> swap;
        if (c.docked) {
            const auto dock = addDock();
            tree.plugSerialPort(dock, 1, portOf(first));
            swap = [this, dock, &newcomer] {
                tree.removeDevice(dock, 1);
                tree.plugSerialPort(dock, 1, portOf(newcomer));
            };
        } else {
            const PortId port = bus.plug(portOf(first, 0x21));
            swap = [this, port, &newcomer] {
                bus.unplug(port);
                bus.plug(portOf(newcomer, 0x21));
            };
        }
        int jobUnderWay = -1;
        std::optional<int> swappedIn;
        std::optional<platform::Clock::time_point> swappedAt;
        ASSERT_NO_FATAL_FAILURE(roadsAsTheWindowTakesThem([&](int job) {
            jobUnderWay = job;
            if (job != c.job || swappedIn)
                return;
            bus.onCall(DriverCall::Write, c.nthWrite, [&](EmulatedBus&) {
                swappedIn = jobUnderWay;
                swappedAt = platform::now();
                swap();
            });
        }));
        ASSERT_EQ(swappedIn, c.job) << "the swap came in another job";

        // Nothing set up in the place of the logger that went, which keeps its recording.
        EXPECT_FALSE(first.lastSetUpAt());
        ASSERT_NE(first.memory(), nullptr);
        EXPECT_EQ(testing_support::recordedData(first), recorded.at(firstSerial));
        // Each file holds its own logger's recording: the newcomer's, and the first logger's where
        // it was downloaded before it went.
        std::multiset<std::string> expected{newSerial};
        if (c.job == kProgramming)
            expected.insert(firstSerial);
        EXPECT_EQ(filedSerials(recorded), expected);
        // Set up once, by its own road, never by the road of the logger it replaced.
        EXPECT_EQ(newcomer.commitsHeardAt().size(), 1u);
        ASSERT_TRUE(newcomer.lastSetUpAt()) << "the newcomer was not set up";
        const auto tookAfterTheSwap = *newcomer.lastSetUpAt() - *swappedAt;
        const auto seconds = [](platform::Clock::duration d) { return std::chrono::duration<double>(d).count(); };
        EXPECT_LE(tookAfterTheSwap, cleanRoad + kSeenWithin) << "set up " << seconds(tookAfterTheSwap)
                                                             << " s after the swap; a clean road takes "
                                                             << seconds(cleanRoad) << " s";
    }
}

}  // namespace
}  // namespace kiv
