/*
 * Drives AttachedDeviceList_LapTACs against emulated loggers plugged into an emulated bus. A test
 * places loggers in kSlot, connects them with connectPlaced() and runs stage four, which reads the
 * stop sector and sets the clock; the download tests prepare and start recordings after that.
 * Results are read from the AttachedDevice, the log and the emulator's own record of what reached
 * it. Devices and emulators share the order in which they were placed, so index i means the same
 * logger in both.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "connect/DataSources/AttachedDeviceList_LapTACs.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator_LapTAC;
using testing_support::LoggerFamily;

constexpr int kSlot = ConnectionManager::SLOT_LAPTAC;

TEST(LapTACClock, SevenBytesInBinaryCodedDecimal)
{
    // The bytes run second, minute, hour, day, month, year since 1980 and weekday, each number as
    // two decimal digits in hex nibbles. 2021 - 1980 = 41 is sent as 0x41, and the weekday counts
    // from Monday = 1 to Sunday = 7.
    struct Case {
        DateTime time;
        std::array<std::uint8_t, 7> bytes;
    };
    const Case cases[] = {
        {{2021, 3, 8, 14, 5, 9}, {0x09, 0x05, 0x14, 0x08, 0x03, 0x41, 0x01}},   // a Monday
        {{1999, 12, 31, 23, 59, 58}, {0x58, 0x59, 0x23, 0x31, 0x12, 0x19, 0x05}},  // a Friday
        {{2026, 1, 4, 0, 0, 0}, {0x00, 0x00, 0x00, 0x04, 0x01, 0x46, 0x07}},     // a Sunday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString());
        EXPECT_EQ(AttachedDeviceList_LapTACs::encodeDeviceTime(c.time), c.bytes);
    }
}

class LapTACList : public testing_support::OtherFamiliesFixture {
protected:
    // Call this before connectPlaced(). The returned emulator serves afterwards to set faults and
    // to inspect what arrived.
    LoggerEmulator_LapTAC& placeLapTAC(std::uint32_t pages)
    {
        auto& logger = place<LoggerEmulator_LapTAC>(LoggerFamily::LapTAC, kSlot);
        logger.loadSummaryPages(pages);
        return logger;
    }
    AttachedDeviceList_LapTACs& list() { return static_cast<AttachedDeviceList_LapTACs&>(manager->getList(kSlot)); }
};

TEST_F(LapTACList, StopSectorReplies)
{
    // The stop sector is the index of the last page, pages - 1. Zero pages and one page therefore
    // both give 0, and only the memory-empty flag and the absent log line tell them apart.
    struct Case {
        std::uint32_t pages;
        bool empty;
        std::uint32_t stopSector;
    };
    // 10001 pages: the reply is 0x10 0x27 0x00.
    const Case cases[] = {{0, true, 0}, {1, false, 0}, {10001, false, 10000}};
    for (const Case& c : cases)
        placeLapTAC(c.pages);
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pages);
        AttachedDevice& device = deviceIn(kSlot, i);
        const DatxHeader& header = device.getRecordingInfo().getHeader(0);
        EXPECT_EQ(device.getMemoryEmpty(), cases[i].empty);
        EXPECT_EQ(header.startSector, 0u);
        EXPECT_EQ(header.stopSector, cases[i].stopSector);
        EXPECT_EQ(log.contains(log::Level::INFO, "Stop sector for " + device.getSerialNumber() + ":"
                                                     + std::to_string(cases[i].stopSector)),
                  !cases[i].empty);
        EXPECT_TRUE(device.getRecordingInfoRead());
    }
}

TEST_F(LapTACList, StageFourSetsTheLoggersClockToNow)
{
    LoggerEmulator_LapTAC& logger = placeLapTAC(4);
    connectPlaced();
    DateTime before;
    before.setToNow();
    manager->connectAllStage4_RecordingInfo();
    DateTime after;
    after.setToNow();

    ASSERT_TRUE(logger.clockSet().has_value());
    const auto sent = *logger.clockSet();
    const auto low = AttachedDeviceList_LapTACs::encodeDeviceTime(before);
    const auto high = AttachedDeviceList_LapTACs::encodeDeviceTime(after);
    // The bytes carry whole seconds, and a second may turn while stage four runs, so the time sent
    // may match either the reading before or the one after.
    EXPECT_TRUE(sent == low || sent == high);
    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_TRUE(log.contains(log::Level::INFO, device.getSerialNumber() + ": setting time to "));
    EXPECT_TRUE(device.getRecordingInfoRead());
    const DatxHeader& header = device.getRecordingInfo().getHeader(0);
    EXPECT_EQ(header.compression, 7);
    EXPECT_EQ(header.payloadBytesPerSector, 240);
}

TEST_F(LapTACList, SilentLoggersAreFailedAfterThreeAttempts)
{
    // minSeconds is the least time that must pass on the fixture's clock. Over three attempts, 180
    // s comes to 60 s each and 30 s to 10 s each.
    struct Case {
        const char* name;
        std::optional<std::uint8_t> silentFrom;
        const char* line;
        double minSeconds;
    };
    const Case cases[] = {
        {"never answers i", AttachedDeviceList_LapTACs::kReadStopSector, " timed out on reading start and stop sectors",
         180},
        {"never answers T", AttachedDeviceList_LapTACs::kSetDeviceTime, " timed out on setting device time", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->getList(kSlot).removeAll();
        LoggerEmulator_LapTAC& silent = placeLapTAC(2);
        placeLapTAC(2);  // answers
        connectPlaced();
        // The fault is set after connecting, so the logger is recognised first and falls silent
        // only at the command under test. The second logger must finish regardless.
        silent.faults().silentFromCommand = c.silentFrom;
        const auto start = clock.now();
        manager->connectAllStage4_RecordingInfo();

        AttachedDevice& failed = deviceIn(kSlot, 0);
        AttachedDevice& fine = deviceIn(kSlot, 1);
        EXPECT_TRUE(failed.connectionFailed);
        EXPECT_FALSE(failed.getRecordingInfoRead());
        EXPECT_EQ(countLines("Device " + failed.getSerialNumber() + c.line), 1);
        EXPECT_FALSE(fine.connectionFailed);
        EXPECT_TRUE(fine.getRecordingInfoRead());
        EXPECT_GE(secondsSince(start), c.minSeconds);
        // Each unplug removes the port at index 0, so the next one moves there. Emptying the bus
        // and the port list keeps this case's loggers out of the next connectPlaced().
        while (bus.portCount() > 0)
            bus.unplug(*bus.portAt(0));
        ports.clear();
    }
}

TEST_F(LapTACList, ConnectionChangeSkipsTheClock)
{
    // The second logger is pulled out; the first is still there and would answer.
    LoggerEmulator_LapTAC& logger = placeLapTAC(2);
    placeLapTAC(2);
    connectPlaced();
    bus.unplug(ports.back());
    manager->connectAllStage4_RecordingInfo();

    // A changed connection cancels the stage instead of failing the remaining logger: it is left
    // neither read nor failed, and its clock is untouched.
    EXPECT_TRUE(manager->cancelRequested);
    EXPECT_FALSE(logger.clockSet().has_value());
    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
}

TEST_F(LapTACList, DownloadSetUpTakesRecordingsByState)
{
    struct Case {
        int state;
        bool started;
    };
    const Case cases[] = {
        {DL_STATE_NONE, true},   {DL_STATE_SUCCESSFUL, true}, {DL_STATE_IGNORE, true},
        {DL_STATE_IN_PROGRESS, false}, {DL_STATE_FAILED, false}, {DL_STATE_CANCELLED, false},
        {DL_STATE_FILE_CREATION_ERROR, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        placeLapTAC(3);
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        AttachedDevice& device = deviceIn(kSlot, i);
        device.prepareRecordingDownloads();
        device.setCurrentRecordingDownloadState(cases[i].state);
    }
    list().setupNextRecordingsForDownload();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].state);
        AttachedDevice& device = deviceIn(kSlot, i);
        EXPECT_EQ(device.getCurrentRecordingDownloadState(),
                  cases[i].started ? DL_STATE_IN_PROGRESS : cases[i].state);
        // For DL_STATE_IN_PROGRESS the state looks the same whether or not set-up acted; the
        // sector count shows that no stream was started.
        EXPECT_EQ(loggers[i]->sectorsStreamed() > 0, cases[i].started);
    }
    EXPECT_FALSE(log.contains(log::Level::WARNING, "Failed to setup device"));
}

TEST_F(LapTACList, DownloadSetUpOfAnUnpluggedLoggerFails)
{
    placeLapTAC(3);
    placeLapTAC(3);
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    for (std::size_t i = 0; i < 2; ++i)
        deviceIn(kSlot, i).prepareRecordingDownloads();
    // Unplugged after preparation, so the failure arises in set-up itself. It must cost only this
    // logger its download.
    bus.unplug(ports[0]);
    list().setupNextRecordingsForDownload();

    EXPECT_EQ(deviceIn(kSlot, 0).getCurrentRecordingDownloadState(), DL_STATE_FAILED);
    EXPECT_EQ(countLines("Failed to setup device " + deviceIn(kSlot, 0).getSerialNumber() + " for download"), 1);
    EXPECT_EQ(deviceIn(kSlot, 1).getCurrentRecordingDownloadState(), DL_STATE_IN_PROGRESS);
    EXPECT_EQ(loggers[1]->sectorsStreamed(), 3u);
}

TEST_F(LapTACList, DownloadWritesSummaryPagesThatReadBack)
{
    const std::uint32_t pages = 12;
    LoggerEmulator_LapTAC& logger = placeLapTAC(pages);
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    download();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_EQ(device.getDownloadStates(), std::vector<int>{DL_STATE_SUCCESSFUL});
    const auto parsed = readBack(device);
    ASSERT_EQ(parsed->getStatus(), DATX_STATUS_OK);
    const DatxHeader& header = parsed->getHeader();
    EXPECT_EQ(header.deviceCode, 6);
    const auto& section = dynamic_cast<const DatxDataSection_KIV8&>(parsed->getDataSection());
    // The stamps lie 225 s apart: every record lasts its 15 s and nothing is inserted.
    EXPECT_EQ(section.records.size(), pages * LoggerEmulator_LapTAC::kRecordsPerPage);
    // Twelve pages of 15 records of 15 s each make 180 records and 2,700 s.
    EXPECT_EQ(section.totalSeconds, std::int32_t(pages * LoggerEmulator_LapTAC::kSecondsPerPage));
    EXPECT_EQ(header.startDateTime.secondsUntil(header.stopDateTime), section.totalSeconds);
    const std::uint8_t* first = logger.page(0).data();
    EXPECT_EQ(section.records.front().steps, first[0]);
    EXPECT_EQ(section.records.front().absSumDiff, first[3] + 256 * first[4]);
    // The first page is stamped when its 15 records were done.
    const auto digits = [first](std::size_t at) { return (first[at] >> 4) * 10 + (first[at] & 0xF); };
    // The page keeps hour, minute and second at 246 to 248, then day, month and year at 249 to
    // 251, unlike the clock command, which starts with the second.
    DateTime firstStamp(digits(251) + 1980, digits(250), digits(249), digits(246), digits(247), digits(248));
    // The stamp marks the end of the page, so the recording starts 15 * 15 = 225 s earlier.
    firstStamp.addSeconds(-225);
    EXPECT_EQ(header.startDateTime, firstStamp);
}

}  // namespace
}  // namespace kiv
