/*
 * Takes emulated loggers along the whole road of a session, from connection through battery test
 * and download to programming, and after each step compares what the manager reports with the
 * emulated logger, the files, the CSV logs and the log records. The steps build on each other and
 * share one manager, so the battery records are cleared between them to show which step wrote
 * which. A second test times every connection stage on the virtual clock, once undisturbed and
 * once with the job's thread held up in real time, and expects equal figures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DatxFileParser.h"
#include "emulation/ftdi/DriverCall.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

using DeviceRoad = testing_support::DeviceRoadFixture;
using testing_support::fileBytes;
using testing_support::kHeaderBlockBytes;
using testing_support::readLines;
using testing_support::recordedData;
using testing_support::splitFields;
using testing_support::todaysLog;

// The parameter is the number of loggers: 3 plugs in a dock, and any other value plugs in a single
// logger without one.
class WholeRoad : public DeviceRoad, public testing::WithParamInterface<int> {};

TEST_P(WholeRoad, ConnectTestDownloadAndProgram)
{
    const bool dock = GetParam() == 3;
    if (dock)
        plugDockOfThree();
    else
        plugLogger(LoggerFamily::MK4, 201);
    // This observer spans the whole road, so a check that a line is absent has to stand before the
    // step that logs it.
    log::ScopedObserver observer;

    connect();
    ASSERT_EQ(usbManager->getNumDevices(), GetParam());
    for (AttachedDevice* device : devices())
        EXPECT_TRUE(device->isFullyConnected()) << device->getSerialNumber();
    // Stage 8's completion: one connection battery record per device.
    ASSERT_EQ(usbManager->getLogRecords().battery.size(), devices().size());
    // The event number tells which step wrote a battery record: 0 for the connection, 2 for a
    // downloaded recording's profile, 1 for programming.
    for (const BatteryLogRecord& record : usbManager->getLogRecords().battery)
        EXPECT_EQ(record.getEvent(), 0u);
    // Left in place, these event 0 records would fail the check after the download, which expects
    // event 2 throughout.
    usbManager->getLogRecords().battery.clear();

    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    for (AttachedDevice* device : devices()) {
        EXPECT_TRUE(device->batteryTestDone);
        EXPECT_TRUE(device->getBatteryConnected());
        EXPECT_EQ(device->batteryTestReadings.size(), 20u);
    }
    // Has to come before download(), whose completion logs this very line.
    EXPECT_FALSE(observer.contains("download all thread is complete"));
    EXPECT_TRUE(usbManager->getLogRecords().recordingDownload.empty());

    download();
    for (AttachedDevice* device : devices()) {
        EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << device->getSerialNumber();
        EXPECT_TRUE(loggerOf(*device).state().downloadedMark) << device->getSerialNumber();
        // Progress only grows; success is shown only once the file is written, at 100 %.
        const std::vector<Seen>& seen = progress[device->getSerialNumber()];
        // Stops here when no progress was seen, since back() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].percent, seen[i - 1].percent);
        for (const Seen& s : seen) {
            if (s.state == DL_STATE_SUCCESSFUL) {
                EXPECT_EQ(s.percent, 100u);
            }
        }
        EXPECT_EQ(seen.back().percent, 100u);
        EXPECT_TRUE(observer.contains(log::Level::INFO, std::to_string(device->ftdiIndex) + ": download successful"));
    }
    expectFilesHoldTheRecordings();

    const std::vector<std::string> downloadLog = readLines(todaysLog(out.path(), DownloadLog::kFilePrefix));
    // A separator line and the column titles come first, then one row per device: 3 lines for one
    // logger, 5 for the dock.
    ASSERT_EQ(downloadLog.size(), 2 + devices().size());
    EXPECT_EQ(downloadLog[0], "sep=;");
    EXPECT_EQ(splitFields(downloadLog[1]), DownloadLog::columnTitles());
    for (std::size_t i = 0; i < devices().size(); ++i) {
        // Rows follow the order of devices(), so the index alone pairs a row with its device; the
        // records below are paired the same way.
        const AttachedDevice& device = *devices()[i];
        const std::vector<std::string> row = splitFields(downloadLog[2 + i]);
        ASSERT_EQ(row.size(), DownloadLog::columnTitles().size());
        EXPECT_EQ(row[1], device.getSerialNumber());
        EXPECT_EQ(row[2], "SUCCESS");
        // The stored paths carry no extension, so it is added here and again for the record's file
        // size.
        EXPECT_EQ(row[3], device.getRecordingInfo().getDownloadedFilePaths().front() + ".datx");
        const auto bytes = std::filesystem::file_size(out.path() / row[3]);
        // The CSV rounds the size up while the download record below rounds it down: a file of
        // 1500 bytes is 2KB here, (1500 + 1023) / 1024, but 1 there, 1500 >> 10.
        EXPECT_EQ(row[4], std::to_string((bytes + 1023) / 1024) + "KB");
        EXPECT_EQ(row[18], std::to_string(loggerOf(device).memory()->stopSector()));
    }

    // A reference to the manager's own records, not a snapshot: the checks after programming read
    // through it what that step has added.
    const DeviceLogRecords& records = usbManager->getLogRecords();
    ASSERT_EQ(records.recordingDownload.size(), devices().size());
    for (std::size_t i = 0; i < devices().size(); ++i) {
        const RecordingDownloadLogRecord& record = records.recordingDownload[i];
        EXPECT_EQ(record.getSerial(), devices()[i]->getSerialNumber());
        EXPECT_EQ(record.getDownloadResult(), 1);
        EXPECT_EQ(record.getMotiDockConnected(), dock ? 1 : 0);
        EXPECT_EQ(record.getMotiDockSerial(), dock ? "DOCK-1" : "");
        EXPECT_EQ(record.getStopSector(), static_cast<std::int32_t>(loggerOf(*devices()[i]).memory()->stopSector()));
        const std::string file = devices()[i]->getRecordingInfo().getDownloadedFilePaths().front() + ".datx";
        EXPECT_EQ(record.getFileSize(), static_cast<std::int32_t>(std::filesystem::file_size(out.path() / file) >> 10));
    }
    // The battery profile of each downloaded recording: at least its first point.
    ASSERT_GE(records.battery.size(), devices().size());
    for (const BatteryLogRecord& record : records.battery)
        EXPECT_EQ(record.getEvent(), 2u);
    // The records after programming are counted exactly, one per device, so the profile points
    // must be gone by then.
    usbManager->getLogRecords().battery.clear();

    program("ROAD");
    // File codes are numbered from 1 in device order: a dock gets ROAD1, ROAD2 and ROAD3.
    int n = 0;
    for (AttachedDevice* device : devices()) {
        const std::string code = "ROAD" + std::to_string(++n);
        EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS) << device->getSerialNumber();
        const auto& written = loggerOf(*device).state().fileCode;
        ASSERT_TRUE(written.has_value());
        // The logger holds the code in its padded form, whereas the setup log below shows it
        // without padding.
        EXPECT_EQ(std::string(written->begin(), written->end()), ProgrammingManager::paddedFileCode(code));
    }
    const std::vector<std::string> setupLog = readLines(todaysLog(out.path(), RecordingSetupLog::kFilePrefix));
    ASSERT_EQ(setupLog.size(), 2 + devices().size());
    for (std::size_t i = 0; i < devices().size(); ++i) {
        const std::vector<std::string> row = splitFields(setupLog[2 + i]);
        EXPECT_EQ(row[2], "SUCCESS");
        EXPECT_EQ(row[6], "ROAD" + std::to_string(i + 1));
        EXPECT_EQ(row[8], "7");
        EXPECT_EQ(row[9], "Immediate");
    }
    ASSERT_EQ(records.recordingSetup.size(), devices().size());
    for (const SetupLogRecord& record : records.recordingSetup)
        EXPECT_EQ(record.getProgrammingResult(), 1);
    ASSERT_EQ(records.battery.size(), devices().size());
    for (const BatteryLogRecord& record : records.battery)
        EXPECT_EQ(record.getEvent(), 1u);
}

// Only 1 and 3 fit the set-up: a 2 would plug in a single logger and fail the device count.
INSTANTIATE_TEST_SUITE_P(Loggers, WholeRoad, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "One" : "DockOfThree"; });

// A stage takes the loggers' time and the program's, never the machine's: the thread of each
// job held up as it first reaches each driver function (where it may not yet have looked at the
// clock), as a busy machine would hold it up, adds nothing to any stage of a dock's connection.
TEST_F(DeviceRoad, AJobsThreadHeldUpByTheMachineAddsNoTimeToItsStage)
{
    // Connects a fresh dock from nothing and returns the length of each stage. Both runs use the
    // same logger numbers, 801 to 803, so the hold-ups are the only difference between them.
    const auto stagePolls = [this](bool heldUp) {
        startOver();
        const auto dock = addDock();
        for (unsigned slot = 1; slot <= 3; ++slot)
            tree.plugSerialPort(dock, slot, portOf(makeLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(800 + slot))));
        // In whole polls: what the window would see.
        std::vector<std::int64_t> polls;
        for (const KivUsbManager::Job& job : KivUsbManager::connectStages()) {
            // Armed anew for every stage, so that each job's thread is held up and not just the
            // first one's. The sleep is real time, which the virtual clock must not pick up. In
            // the quick run the loop ends at once and nothing is armed.
            for (std::size_t call = 0; heldUp && call < ftdi::emu::kDriverCallCount; ++call)
                bus.onCall(static_cast<ftdi::emu::DriverCall>(call), 1,
                           [](ftdi::emu::EmulatedBus&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
            const auto start = clock.now();
            EXPECT_TRUE(runJob(job.start, job.check));
            // Dividing two durations gives a whole number and drops the rest: a stage lasting two
            // and a half poll periods counts as 2.
            polls.push_back((clock.now() - start) / kPollPeriod);
        }
        return polls;
    };
    const std::vector<std::int64_t> quick = stagePolls(false);
    // Compares the vectors stage by stage, so time added to one stage can't be hidden by another
    // that got shorter.
    EXPECT_EQ(stagePolls(true), quick);
}

}  // namespace
}  // namespace kiv
