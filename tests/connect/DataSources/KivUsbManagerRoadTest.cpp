#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/DownloadManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "core/parse/DatxFileParser.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> splitFields(const std::string& row)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at = row.find(';'); at != std::string::npos; at = row.find(';', from)) {
        fields.push_back(row.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(row.substr(from));
    return fields;
}

// The one file of today with this prefix in `folder`.
std::filesystem::path todaysLog(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u) << prefix;
    return found.empty() ? std::filesystem::path() : found.front();
}

// The sample bytes the logger's memory held, sector by sector, as the file must carry them.
std::vector<std::uint8_t> recordedData(const emulator::LoggerEmulator& logger)
{
    const emulator::RecordingMemory& memory = *logger.memory();
    std::vector<std::uint8_t> data;
    for (std::uint32_t n = 0; n <= memory.stopSector(); ++n) {
        const auto sector = memory.sector(n);
        data.insert(data.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(memory.format().payloadBytes));
    }
    return data;
}

constexpr std::ptrdiff_t kHeaderBlockBytes = 1024;

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DeviceRoad : public testing_support::DeviceRoadFixture {
protected:
    // Downloads and follows the progress as the device-list model would.
    void download()
    {
        progress.clear();
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
                           [this] { observeProgress(); }));
        observeProgress();
    }

    void observeProgress()
    {
        usbManager->getConnectionManager().forEachDeviceWithIndex([this](int slot, unsigned index, AttachedDevice& d) {
            progress[d.getSerialNumber()].push_back(
                {DownloadManager::getDownloadProgressPercent(usbManager->getConnectionManager(), slot, index),
                 usbManager->getDeviceDownloadState(slot, index)});
        });
    }

    void program(const std::string& fileCodePrefix)
    {
        int n = 0;
        for (AttachedDevice* device : devices())
            device->setFileCode(fileCodePrefix + std::to_string(++n));
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_ProgramAll, &KivUsbManager::checkThreadComplete_ProgramAll));
    }

    emulator::LoggerEmulator& loggerOf(const AttachedDevice& device)
    {
        for (auto& logger : loggers) {
            if (logger->eepromSerial().find(device.getSerialNumber().substr(2)) != std::string::npos)
                return *logger;
        }
        ADD_FAILURE() << "no logger for " << device.getSerialNumber();
        return *loggers.front();
    }

    // Each device's file reads back whole, with the bytes its logger's memory held.
    void expectFilesHoldTheRecordings()
    {
        for (AttachedDevice* device : devices()) {
            const std::vector<std::string> names = device->getRecordingInfo().getDownloadedFilePaths();
            ASSERT_EQ(names.size(), 1u) << device->getSerialNumber();
            DatxFileParser parsed;
            parsed.parseFile(out.str() + "/", names.front(), ".datx");
            EXPECT_EQ(parsed.getStatus(), 2) << names.front();
            // On disk: the header block, every sample byte the logger held, then "tail".
            const std::vector<std::uint8_t> expected = recordedData(loggerOf(*device));
            const std::vector<std::uint8_t> file = fileBytes(out.path() / (names.front() + ".datx"));
            ASSERT_GE(file.size(), kHeaderBlockBytes + expected.size() + 4) << names.front();
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + kHeaderBlockBytes))
                << names.front();
            EXPECT_EQ(std::string(file.begin() + kHeaderBlockBytes + static_cast<std::ptrdiff_t>(expected.size()),
                                  file.begin() + kHeaderBlockBytes + static_cast<std::ptrdiff_t>(expected.size()) + 4),
                      "tail");
            // Read back, the section keeps the recorded samples; only the erased end of the
            // last sector may be left out.
            const std::vector<std::uint8_t>& parsedData = parsed.getDataSection().rawData;
            ASSERT_LE(parsedData.size(), expected.size());
            EXPECT_TRUE(std::equal(parsedData.begin(), parsedData.end(), expected.begin()));
            EXPECT_TRUE(std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(parsedData.size()), expected.end(),
                                    [](std::uint8_t b) { return b == 0xFF; }));
            EXPECT_EQ(parsed.getHeader().getSerialNumberString(), device->getSerialNumber());
        }
    }

    struct Seen {
        unsigned percent;
        int state;
    };
    std::map<std::string, std::vector<Seen>> progress;
};

class WholeRoad : public DeviceRoad, public testing::WithParamInterface<int> {};

TEST_P(WholeRoad, ConnectTestDownloadAndProgram)
{
    const bool dock = GetParam() == 3;
    if (dock)
        plugDockOfThree();
    else
        plugLogger(LoggerFamily::MK4, 201);
    log::ScopedObserver observer;

    connect();
    ASSERT_EQ(usbManager->getNumDevices(), GetParam());
    for (AttachedDevice* device : devices())
        EXPECT_TRUE(device->isFullyConnected()) << device->getSerialNumber();
    // Stage 8's completion: one connection battery record per device.
    ASSERT_EQ(usbManager->getLogRecords().battery.size(), devices().size());
    for (const BatteryLogRecord& record : usbManager->getLogRecords().battery)
        EXPECT_EQ(record.getEvent(), 0u);
    usbManager->getLogRecords().battery.clear();

    ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
    for (AttachedDevice* device : devices()) {
        EXPECT_TRUE(device->batteryTestDone);
        EXPECT_TRUE(device->getBatteryConnected());
        EXPECT_EQ(device->batteryTestReadings.size(), 20u);
    }
    EXPECT_FALSE(observer.contains("download all thread is complete"));
    EXPECT_TRUE(usbManager->getLogRecords().recordingDownload.empty());

    download();
    for (AttachedDevice* device : devices()) {
        EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << device->getSerialNumber();
        EXPECT_TRUE(loggerOf(*device).state().downloadedMark) << device->getSerialNumber();
        // Progress only grows; success is shown only once the file is written, at 100 %.
        const std::vector<Seen>& seen = progress[device->getSerialNumber()];
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].percent, seen[i - 1].percent);
        for (const Seen& s : seen) {
            if (s.state == DL_STATE_SUCCESSFUL)
                EXPECT_EQ(s.percent, 100u);
        }
        EXPECT_EQ(seen.back().percent, 100u);
        EXPECT_TRUE(observer.contains(log::Level::INFO, std::to_string(device->ftdiIndex) + ": download successful"));
    }
    expectFilesHoldTheRecordings();

    const std::vector<std::string> downloadLog = readLines(todaysLog(out.path(), DownloadLog::kFilePrefix));
    ASSERT_EQ(downloadLog.size(), 2 + devices().size());
    EXPECT_EQ(downloadLog[0], "sep=;");
    EXPECT_EQ(splitFields(downloadLog[1]), DownloadLog::columnTitles());
    for (std::size_t i = 0; i < devices().size(); ++i) {
        const AttachedDevice& device = *devices()[i];
        const std::vector<std::string> row = splitFields(downloadLog[2 + i]);
        ASSERT_EQ(row.size(), DownloadLog::columnTitles().size());
        EXPECT_EQ(row[1], device.getSerialNumber());
        EXPECT_EQ(row[2], "SUCCESS");
        EXPECT_EQ(row[3], device.getRecordingInfo().getDownloadedFilePaths().front() + ".datx");
        const auto bytes = std::filesystem::file_size(out.path() / row[3]);
        EXPECT_EQ(row[4], std::to_string((bytes + 1023) / 1024) + "KB");
        EXPECT_EQ(row[18], std::to_string(loggerOf(device).memory()->stopSector()));
    }

    const DeviceLogRecords& records = usbManager->getLogRecords();
    ASSERT_EQ(records.recordingDownload.size(), devices().size());
    for (std::size_t i = 0; i < devices().size(); ++i) {
        const RecordingDownloadLogRecord& record = records.recordingDownload[i];
        EXPECT_EQ(record.getSerial(), devices()[i]->getSerialNumber());
        EXPECT_EQ(record.getDownloadResult(), 1);
        EXPECT_EQ(record.getMotiDockConnected(), dock ? 1 : 0);
        EXPECT_EQ(record.getMotiDockSerial(), dock ? "DOCK-1" : "");
        EXPECT_EQ(record.getStopSector(), static_cast<std::int32_t>(loggerOf(*devices()[i]).memory()->stopSector()));
    }
    // The battery profile of each downloaded recording: at least its first point.
    ASSERT_GE(records.battery.size(), devices().size());
    for (const BatteryLogRecord& record : records.battery)
        EXPECT_EQ(record.getEvent(), 2u);
    usbManager->getLogRecords().battery.clear();

    program("ROAD");
    int n = 0;
    for (AttachedDevice* device : devices()) {
        const std::string code = "ROAD" + std::to_string(++n);
        EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS) << device->getSerialNumber();
        const auto& written = loggerOf(*device).state().fileCode;
        ASSERT_TRUE(written.has_value());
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

INSTANTIATE_TEST_SUITE_P(Loggers, WholeRoad, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "One" : "DockOfThree"; });

}  // namespace
}  // namespace kiv
