#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "emulation/ftdi/DriverCall.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using testing_support::readLines;
using testing_support::splitFields;
using testing_support::todaysLog;

class RoadFailures : public testing_support::DeviceRoadFixture {
protected:
    void connectOne(LoggerFamily family = LoggerFamily::MK4)
    {
        port = plugLogger(family, 301);
        connect();
        ASSERT_EQ(devices().size(), 1u);
        ASSERT_TRUE(devices().front()->isFullyConnected());
    }

    AttachedDevice& device() { return *devices().front(); }
    emulator::LoggerEmulator& logger() { return *loggers.front(); }

    std::vector<std::string> downloadLogRow()
    {
        const std::vector<std::string> lines = readLines(todaysLog(out.path(), DownloadLog::kFilePrefix));
        EXPECT_EQ(lines.size(), 3u);
        return lines.size() == 3 ? splitFields(lines[2]) : std::vector<std::string>{};
    }

    // Nothing of a failed download may look like a success: no file, no mark, no success in
    // the CSV row, the download record or the battery profile records.
    void expectNothingReportedAsSuccess(int state, const std::string& result)
    {
        EXPECT_EQ(device().getDownloadState(), state);
        EXPECT_FALSE(logger().state().downloadedMark);
        EXPECT_EQ(downloadLogRow().at(2), result);
        const DeviceLogRecords& records = usbManager->getLogRecords();
        ASSERT_EQ(records.recordingDownload.size(), 1u);
        EXPECT_EQ(records.recordingDownload.front().getDownloadResult(), 0);
        for (const BatteryLogRecord& record : records.battery)
            EXPECT_NE(record.getEvent(), 2u);
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            EXPECT_NE(entry.path().extension(), ".datx") << entry.path();
    }

    // Seconds without data that the timeout warning for `serial` reports; nothing when none was
    // logged. The download loop notices the silence on its next pass, so the figure lies past the
    // limit. How far depends on scheduling: the emulated driver's polls move the virtual clock on
    // while the test's own thread is held up, which on a loaded machine adds several seconds.
    static constexpr double kLatestTimeoutSeconds = 60.0;
    static std::optional<double> loggedTimeout(const log::ScopedObserver& observer, const std::string& serial)
    {
        const std::string prefix = "Device " + serial + ": data timeout during download, ";
        for (const auto& message : observer.messages())
            if (message.level == log::Level::WARNING && message.text.rfind(prefix, 0) == 0)
                return std::stod(message.text.substr(prefix.size()));
        return std::nullopt;
    }

    // The download loop polls without pausing, and each poll moves the virtual clock on by the
    // bus's poll cost: at the default 20 us, reaching the 30 s limit takes a million and a half
    // polls and as much wall time. At a millisecond a poll it takes thirty thousand; the loggers
    // still stream at their own pace and the limit is measured on the same clock.
    void pollCoarsely() { bus.setPollCost(std::chrono::milliseconds(1)); }

    ftdi::emu::PortId port = 0;
};

TEST_F(RoadFailures, UnplugMidDownloadFailsAtOnceWhenNoLoggerIsLeft)
{
    connectOne();
    bus.onCall(ftdi::emu::DriverCall::Read, 5, [this](ftdi::emu::EmulatedBus& b) { b.unplug(port); });
    log::ScopedObserver observer;
    download();
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device().getSerialNumber() + ": couldn't read byte buffer, read 0"));
    EXPECT_TRUE(
        observer.contains(log::Level::WARNING, "Device " + device().getSerialNumber() + ": data timeout during download, "));
    expectNothingReportedAsSuccess(DL_STATE_FAILED, "FAILED");
}

TEST_F(RoadFailures, UnpluggedLoggerOfADockTimesOutWhileTheOthersFinish)
{
    plugDockOfThree();
    connect();
    ASSERT_EQ(devices().size(), 3u);
    const std::string gone = devices()[1]->getSerialNumber();
    bus.onCall(ftdi::emu::DriverCall::Read, 5, [](ftdi::emu::EmulatedBus& b) { b.unplug(*b.portAt(1)); });
    pollCoarsely();
    log::ScopedObserver observer;
    const auto started = clock.now();
    download();
    EXPECT_GE(clock.now() - started, DownloadManager::kDataTimeout);
    int failed = 0;
    for (AttachedDevice* d : devices()) {
        if (d->getSerialNumber() == gone) {
            EXPECT_EQ(d->getDownloadState(), DL_STATE_FAILED);
            ++failed;
        } else {
            EXPECT_EQ(d->getDownloadState(), DL_STATE_SUCCESSFUL) << d->getSerialNumber();
        }
    }
    EXPECT_EQ(failed, 1);
    const auto timeout = loggedTimeout(observer, gone);
    ASSERT_TRUE(timeout.has_value());
    EXPECT_GE(*timeout, 30.0);
    EXPECT_LT(*timeout, kLatestTimeoutSeconds);
}

TEST_F(RoadFailures, LoggerThatStopsStreamingTimesOutAfterThirtySeconds)
{
    connectOne();
    logger().faults().stopStreamingAfterSectors = 4;
    pollCoarsely();
    log::ScopedObserver observer;
    const auto started = clock.now();
    download();
    EXPECT_GE(clock.now() - started, DownloadManager::kDataTimeout);
    EXPECT_LT(clock.now() - started, DownloadManager::kDataTimeout * 2);
    const auto timeout = loggedTimeout(observer, device().getSerialNumber());
    ASSERT_TRUE(timeout.has_value());
    EXPECT_GE(*timeout, 30.0);
    EXPECT_LT(*timeout, kLatestTimeoutSeconds);
    EXPECT_FALSE(observer.contains("download successful"));
    // The port is back at the command speed.
    EXPECT_EQ(bus.status(port).settings.baudRate, 19200u);
    expectNothingReportedAsSuccess(DL_STATE_FAILED, "FAILED");
}

TEST_F(RoadFailures, UnwritableFolderIsAFileCreationError)
{
    connectOne();
    const std::filesystem::path blocker = out.makeFile("not-a-folder");
    usbManager->setDownloadFolder((blocker / "recordings").string());
    log::ScopedObserver observer;
    download();
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Download folder is invalid"));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, device().getSerialNumber() + ": failed to create file"));
    EXPECT_FALSE(observer.contains("download successful"));
    expectNothingReportedAsSuccess(DL_STATE_FILE_CREATION_ERROR, "FILE CREATION ERROR");
}

// The user interface thread asks for the cancel while the job thread streams the recording.
TEST_F(RoadFailures, CancelDuringTheDownloadLeavesNoFile)
{
    emulator::LoggerEmulator& longer = machine.addLogger(LoggerFamily::MK4, 301);
    emulator::RecordingSpec spec;
    spec.script = emulator::SignalScript::dayLike(301, 2 * 3600.0);
    longer.loadRecording(spec);
    port = bus.plug(portOf(longer, 0x10));
    connect();
    ASSERT_EQ(devices().size(), 1u);

    DownloadManager& downloads = usbManager->getDownloadManager();
    int percentAtCancel = 0;
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll, [&] {
        const int percent = device().getRecordingDownloadPercent(0);
        if (percentAtCancel == 0 && percent > 0 && device().getDownloadState() == DL_STATE_IN_PROGRESS) {
            percentAtCancel = percent;
            downloads.cancelRequested = true;
        }
    }));
    ASSERT_GT(percentAtCancel, 0) << "the download ended before a poll saw it in progress";
    EXPECT_LT(device().getRecordingDownloadPercent(0), 100);
    expectNothingReportedAsSuccess(DL_STATE_CANCELLED, "CANCELLED");
}

struct ProgrammingFault {
    const char* name;
    void (*inject)(emulator::LoggerFaults&);
    const char* line;
};

class ProgrammingReadBack : public RoadFailures, public testing::WithParamInterface<ProgrammingFault> {};

TEST_P(ProgrammingReadBack, MismatchFailsTheDeviceAndIsNoSuccess)
{
    connectOne();
    // The logger was set up differently, so programming has a block to write.
    emulator::RecordingParameters previous = logger().recordingParameters();
    previous.compression = 1;
    logger().setRecordingParameters(previous);
    GetParam().inject(logger().faults());
    log::ScopedObserver observer;
    program("FAIL");
    EXPECT_EQ(device().getProgrammingState(), PROG_STATE_FAILED);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device().getSerialNumber() + GetParam().line));
    const std::vector<std::string> lines = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(splitFields(lines[2]).at(2), "FAILED");
    const DeviceLogRecords& records = usbManager->getLogRecords();
    ASSERT_EQ(records.recordingSetup.size(), 1u);
    EXPECT_EQ(records.recordingSetup.front().getProgrammingResult(), 0);
    for (const BatteryLogRecord& record : records.battery)
        EXPECT_NE(record.getEvent(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgrammingReadBack,
    testing::Values(
        ProgrammingFault{"ParameterBlockDoesNotTake", [](emulator::LoggerFaults& f) { f.parameterWritesIgnored = true; },
                         ": failed to set recording parameters"},
        ProgrammingFault{"StartBlockEchoDiffers", [](emulator::LoggerFaults& f) { f.startBlockEchoGarbled = true; },
                         ": programming failure, read parameters"}),
    [](const testing::TestParamInfo<ProgrammingFault>& info) { return info.param.name; });

TEST_F(RoadFailures, BatteryThatReadsDisconnected)
{
    struct Case {
        const char* name;
        // Wandering from the moment it is plugged in: no two of the connection's battery replies
        // come alike, and the voltage stays unread.
        bool fromThePlugIn;
    };
    const Case cases[] = {{"wanders from the battery test on", false}, {"not connected from the plug-in on", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (c.fromThePlugIn) {
            port = plugLogger(LoggerFamily::MK4, 301);
            logger().state().batteryDisconnected = true;
            logger().state().batteryJitter = 11;
            connect();
            ASSERT_EQ(devices().size(), 1u);
            ASSERT_TRUE(device().batteryUnread);
        } else {
            connectOne();
            // Readings wander by up to 12 units around a high mean: the logger runs from its charger.
            logger().state().batteryJitter = 12;
        }
        log::ScopedObserver observer;
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        EXPECT_TRUE(device().batteryTestDone);
        EXPECT_FALSE(device().getBatteryConnected());
        // Two whole tests say what the battery is; the voltage of one that is not connected says
        // nothing, and the logger is set up with the warning rather than left to be tried again.
        EXPECT_FALSE(device().batteryUnread);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: "));
        // The battery test is no download: no DownloadLog, no download records.
        EXPECT_TRUE(observer.contains(log::Level::INFO, "battery test thread is complete (non-blocking)"));
        EXPECT_FALSE(observer.contains("download all thread is complete"));
        EXPECT_TRUE(usbManager->getLogRecords().recordingDownload.empty());
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(DownloadLog::kFilePrefix, 0), std::string::npos);
        if (!c.fromThePlugIn)
            continue;
        download();
        ASSERT_EQ(device().getDownloadState(), DL_STATE_SUCCESSFUL);
        program("NOTC");
        EXPECT_EQ(device().getProgrammingState(), PROG_STATE_SUCCESS);
    }
}

TEST_F(RoadFailures, RecordingOfOneSectorIsCompleteWithItsFirstSector)
{
    loggers.push_back(emulator::LoggerEmulator::create(LoggerFamily::Micro, 302));
    emulator::RecordingSpec spec;
    spec.script.still(1, emulator::Posture::Sitting);
    const emulator::RecordingMemory& memory = loggers.back()->loadRecording(spec);
    ASSERT_EQ(memory.stopSector(), 0u);
    port = bus.plug(portOf(*loggers.back(), 0x31));
    connect();
    download();
    EXPECT_EQ(device().getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_EQ(progress[device().getSerialNumber()].back().percent, 100u);
    EXPECT_TRUE(logger().state().downloadedMark);
}

TEST_F(RoadFailures, QueueStatusFailingTwiceIsLoggedOnce)
{
    connectOne();
    // Once the stream is set up (its flow control is the set-up's last call): the set-up's own
    // look at the line before it is not the sector read.
    bus.onCall(ftdi::emu::DriverCall::SetFlowControl, 1, [this](ftdi::emu::EmulatedBus& b) {
        b.failNext(ftdi::emu::DriverCall::GetQueueStatus, FT_IO_ERROR, 2, port);
    });
    log::ScopedObserver observer;
    download();
    std::size_t lines = 0;
    for (const std::string& text : observer.texts())
        lines += text.find(": queue status error") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(device().getDownloadState(), DL_STATE_SUCCESSFUL);
}

TEST_F(RoadFailures, LoggerWithAnEmptyMemoryIsNotDownloaded)
{
    loggers.push_back(emulator::LoggerEmulator::create(LoggerFamily::MK4, 303));
    port = bus.plug(portOf(*loggers.back(), 0x31));
    connect();
    ASSERT_TRUE(device().getMemoryEmpty());
    download();
    EXPECT_EQ(device().getDownloadState(), DL_STATE_IGNORE);
    EXPECT_EQ(downloadLogRow().at(2), "NOT_DOWNLOADED");
    EXPECT_FALSE(logger().state().downloadedMark);
    EXPECT_EQ(logger().sectorsStreamed(), 0u);
}

TEST_F(RoadFailures, UnplugDuringTheBatteryTestAsksForANewConnection)
{
    plugDockOfThree();
    connect();
    ASSERT_EQ(devices().size(), 3u);
    bus.onCall(ftdi::emu::DriverCall::Write, 10, [](ftdi::emu::EmulatedBus& b) { b.unplug(*b.portAt(2)); });
    log::ScopedObserver observer;
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Number of devices changed during battery test update"));
    EXPECT_TRUE(usbManager->isCancelRequested());
    EXPECT_EQ(usbManager->getNumFtdiDevices(), 2u);
}

// A neighbour pulled out late in the battery test, after one garbled reading has put a good
// battery to be tested again: the test is not made again then, and the first test's "not
// connected" is not the last word. The window connects again, and the test that follows tests
// the battery again: it is connected. (It used to be left with no verdict, and the user asked to
// try again.)
TEST_F(RoadFailures, ABatteryLeftUntestedAgainByAnUnplugIsTestedOnTheConnectionMadeAgain)
{
    plugDockOfThree();
    connect();
    ASSERT_EQ(devices().size(), 3u);
    loggers[0]->faults().garbleReply = emulator::LoggerFaults::GarbleReply{'r', 1, 208, 1, 5};
    // The last pass of the test: every logger asked for its twentieth reading.
    bus.onCall(ftdi::emu::DriverCall::Write, 3 * static_cast<int>(BatteryTest::kReadingsWanted) - 1,
               [](ftdi::emu::EmulatedBus& b) { b.unplug(*b.portAt(2)); });
    log::ScopedObserver observer;
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    EXPECT_FALSE(loggers[0]->faults().garbleReply.has_value()) << "the fault did not come into play";
    ASSERT_TRUE(observer.contains(log::Level::INFO, "Number of devices changed during battery test update"));
    connect();
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    ASSERT_EQ(devices().size(), 2u);
    AttachedDevice& garbled = *devices()[0];
    EXPECT_EQ(garbled.getSerialNumber(), "MK" + loggers[0]->identity().serialNumberText());
    EXPECT_FALSE(garbled.batteryUnread);
    EXPECT_TRUE(garbled.getBatteryConnected()) << "a good battery called not connected on one garbled reading";
    EXPECT_EQ(garbled.batteryTestReadings.size(), BatteryTest::kReadingsWanted);
    EXPECT_FALSE(observer.contains(log::Level::WARNING, "please try again"));
}

}  // namespace
}  // namespace kiv

