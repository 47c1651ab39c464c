// Reply bytes a command gave up on may still come, however late, and would be read as the head of
// a later reply. A logger answers in order: once a whole reply asked for after them has come and
// the line stayed quiet behind it, they are lost. What a tear costs is that logger's retry and
// the confirmation of its next reply; no neighbour waits, no later job waits on bytes already
// proved lost, and a logger pulled out while its line is waited for is seen at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "emulation/emulator/LoggerFaults.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;

class GivenUpBytes : public testing_support::DeviceRoadFixture {
protected:
    // What one road of a dock of three took, job by job, in the loggers' time.
    struct RoadTimes {
        platform::Clock::duration connection{};
        platform::Clock::duration batteryTest{};
        platform::Clock::duration download{};
        platform::Clock::duration programming{};
    };

    // The road of a dock of three: `beforeConnection` arms faults before the connection,
    // `beforeBatteryTest` after it.
    RoadTimes dockRoad(const std::function<void()>& beforeConnection, const std::function<void()>& beforeBatteryTest)
    {
        startOver();
        const auto dock = addDock();
        for (unsigned slot = 1; slot <= 3; ++slot) {
            LoggerEmulator& logger = makeLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(700 + slot));
            tree.plugSerialPort(dock, slot, portOf(logger));
        }
        RoadTimes times;
        if (beforeConnection)
            beforeConnection();
        auto start = clock.now();
        connect();
        times.connection = clock.now() - start;
        if (beforeBatteryTest)
            beforeBatteryTest();
        start = clock.now();
        EXPECT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        times.batteryTest = clock.now() - start;
        start = clock.now();
        download();
        times.download = clock.now() - start;
        expectFilesHoldTheRecordings();
        start = clock.now();
        program("TORN");
        times.programming = clock.now() - start;
        return times;
    }

    void expectEveryLoggerThrough()
    {
        ASSERT_EQ(devices().size(), 3u);
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            EXPECT_FALSE(device->connectionFailed);
            EXPECT_FALSE(device->batteryUnread);
            EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL);
            EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS);
        }
    }

    static double seconds(platform::Clock::duration d) { return std::chrono::duration<double>(d).count(); }
};

// One reply torn on the line (its last byte never comes). The logger is asked again, and the
// whole, quiet reply that answers proves the missing byte lost: the road goes on as the clean
// dock's does, the job the tear falls in longer by the wait for the rest of that reply and the
// guard of the next, and no later job waits for the byte. In the battery test the rest of the
// reply is waited for as long as the command frame would wait for it.
TEST_F(GivenUpBytes, ATornReplyCostsItsLoggerARetryNotAWaitForTheBytesGivenUpOn)
{
    const RoadTimes clean = dockRoad({}, {});
    expectEveryLoggerThrough();

    struct Case {
        const char* what;
        std::uint8_t command;
        bool inTheBatteryTest;
        // What the tear may cost the job it falls in.
        platform::Clock::duration cost;
    };
    const Case cases[] = {
        {"battery reply torn in the battery test", 'r', true,
         BatteryTest::kReplyTimeLimit + BatteryTest::kDoubtGuardPastTheLimit},
        // The command frame waits 6 s for a serial-number reply, and as long again behind the
        // retry's reply (12.4 s in all): well short of the 30 s that the byte given up on might
        // take to come, which is what the road used to wait.
        {"serial-number reply torn in the connection", 'n', false, 20s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tear = [this, &c] { loggers[1]->faults().cutReplyOnce = LoggerFaults::CutReply{c.command, 1}; };
        log::ScopedObserver observer;
        const RoadTimes torn = c.inTheBatteryTest ? dockRoad({}, tear) : dockRoad(tear, {});
        EXPECT_FALSE(loggers[1]->faults().cutReplyOnce.has_value()) << "the fault did not come into play";
        expectEveryLoggerThrough();
        EXPECT_FALSE(observer.contains("still on their way"));
        const auto jobCost = [&c](bool tornHere) { return tornHere ? c.cost : platform::Clock::duration(1s); };
        EXPECT_LT(torn.connection, clean.connection + jobCost(!c.inTheBatteryTest))
            << seconds(torn.connection) << " s against " << seconds(clean.connection) << " s clean";
        EXPECT_LT(torn.batteryTest, clean.batteryTest + jobCost(c.inTheBatteryTest))
            << seconds(torn.batteryTest) << " s against " << seconds(clean.batteryTest) << " s clean";
        EXPECT_LT(torn.download, clean.download + 1s)
            << seconds(torn.download) << " s against " << seconds(clean.download) << " s clean";
        EXPECT_LT(torn.programming, clean.programming + 1s)
            << seconds(torn.programming) << " s against " << seconds(clean.programming) << " s clean";
    }
}

// A logger whose battery replies end later than the test waits owes their bytes to the next
// job, which waits for its line before it asks anything, while its neighbour streams. Pulled out
// during that wait, it is seen at once and said to be pulled out; its neighbour is not held up.
TEST_F(GivenUpBytes, ALoggerPulledOutWhileItsLineIsWaitedForIsSeenAtOnce)
{
    plugTwinsHolding(
        [] {
            emulator::RecordingSpec spec;
            spec.seed = 3;
            // Long enough for the neighbour to stream well past the moment the other is pulled out.
            spec.script.move(3 * 3600, emulator::Posture::Standing);
            return spec;
        }(),
        LoggerFamily::MK4, 801);
    connect();
    ASSERT_EQ(devices().size(), 2u);
    // Every battery reply's last byte comes a minute late.
    loggers[0]->faults().lateLastByte = LoggerFaults::LateLastByte{'r', 60s, 1000};
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    AttachedDevice& device = *devices()[0];
    AttachedDevice& twin = *devices()[1];
    ASSERT_GT(device.owedReplyBytes(), 0u) << "nothing left for the download to wait for";
    const std::string serial = device.getSerialNumber();

    log::ScopedObserver observer;
    const auto start = clock.now();
    std::optional<platform::Clock::time_point> pulledOut;
    std::optional<platform::Clock::time_point> seen;
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll, [&] {
        if (!pulledOut && clock.now() - start >= 2s) {
            bus.unplug(*bus.portAt(0));
            pulledOut = clock.now();
        }
        if (pulledOut && !seen && device.getDownloadState() == DL_STATE_FAILED)
            seen = clock.now();
    }));
    ASSERT_TRUE(pulledOut.has_value());
    ASSERT_TRUE(seen.has_value()) << "the download of the logger pulled out did not fail";
    EXPECT_LT(*seen - *pulledOut, 1s) << seconds(*seen - *pulledOut) << " s after it was pulled out";
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + serial + ": pulled out"));
    EXPECT_FALSE(observer.contains("Failed to setup device " + serial));
    EXPECT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
}

}  // namespace
}  // namespace kiv
