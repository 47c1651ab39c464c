/*
 * Checks how AttachedDeviceList_ROQs works out when each recording started and how recordings are
 * downloaded. Two plain tests cover the static decoders, one for the recording-info reply and one
 * for a recording's last sector. The fixture tests run the path on an emulated logger: placeROQ(),
 * connectPlaced(), enterRecordings(), stage four, download(), and reading the file back.
 * enterRecordings() has to sit between connecting and stage four, because stage four asks only
 * about recordings already entered in the device.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDeviceList_ROQs.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"
#include "emulation/emulator/LoggerEmulator_ROQ.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator_ROQ;
using testing_support::LoggerFamily;

constexpr int kSlot = ConnectionManager::SLOT_ROQ;
// 268,435,455 s, about eight and a half years, after which the logger's clock starts again.
constexpr std::uint32_t kPeriod = 0x0FFFFFFF;

DateTime since2004(std::int64_t seconds)
{
    return device_clock::plusSeconds(device_clock::kEpoch, seconds);
}

TEST(ROQRecordingInfoReply, TimeBaseWrapAndLongRecordingLead)
{
    // The time base is a little-endian count of seconds: 00 C2 EB 0B is 0x0BEBC200 = 200,000,000,
    // the smallest value taken as it is. One second less gets kPeriod added, which gives
    // 199,999,999 + 268,435,455 + 500 = 468,435,954 s after the epoch. From sector 10, stop sector
    // 11 leaves the start alone and 12 moves it back 900 s. Four FF bytes mean no time base, and
    // then neither offset nor lead is applied.
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> timeBase;
        std::uint32_t stopSector;  // start sector 10
        DateTime start;
    };
    const std::uint32_t offset = 500;
    const Case cases[] = {
        {"t = 200,000,000 kept", {0x00, 0xC2, 0xEB, 0x0B}, 11, since2004(200000000 + offset)},
        {"t = 199,999,999 wrapped", {0xFF, 0xC1, 0xEB, 0x0B}, 11, since2004(199999999LL + kPeriod + offset)},
        {"long recording starts 900 s earlier", {0x00, 0xC2, 0xEB, 0x0B}, 12, since2004(200000000 + offset - 900)},
        {"no time base", {0xFF, 0xFF, 0xFF, 0xFF}, 20, device_clock::kEpoch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 32> reply{};
        std::copy(c.timeBase.begin(), c.timeBase.end(), reply.begin());
        // 500 is 0x01F4, so byte 4 holds 0xF4 and byte 5 holds 0x01.
        reply[4] = std::uint8_t(offset);
        reply[5] = std::uint8_t(offset >> 8);
        reply[10] = 0x5A;
        DatxHeader header;
        header.startSector = 10;
        header.stopSector = c.stopSector;
        AttachedDeviceList_ROQs::applyRecordingInfoReply(header, reply.data());
        EXPECT_EQ(header.startDateTime, c.start);
        EXPECT_EQ(header.recordingStatusA, 0x5A);
        EXPECT_EQ(header.startOffsetSeconds, offset);
        // The stored time base has kPeriod added in each case, even where the start time was
        // computed without it.
        EXPECT_EQ(header.timeBaseSeconds, device_clock::le32(reply.data()) + kPeriod);
    }
}

TEST(ROQLastSector, FirstErasedByteGivesTheSecondsBefore)
{
    // Each byte before the first erased one stands for 3.75 s, and the sum is rounded down: 40
    // bytes give 150, 3 give 11.25 and so 11, 255 give 956.25 and so 956. A sector with no erased
    // byte gives no value, which differs from the 0 for one erased at the start.
    struct Case {
        std::size_t firstErased;  // 256: none
        std::optional<int> seconds;
    };
    const Case cases[] = {{40, 150}, {0, 0}, {3, 11}, {255, 956}, {256, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstErased);
        std::array<std::uint8_t, 256> sector;
        sector.fill(0x12);
        if (c.firstErased < sector.size())
            sector[c.firstErased] = 0xFF;
        // The bytes after the pair stay 0x12, so the result has to come from the first FF and not
        // from the sector's end. At 255 there is no room for a second FF, and the single one must
        // do.
        if (c.firstErased + 1 < sector.size())
            sector[c.firstErased + 1] = 0xFF;
        EXPECT_EQ(AttachedDeviceList_ROQs::secondsBeforeFromLastSector(sector.data()), c.seconds);
    }
}

class ROQList : public testing_support::OtherFamiliesFixture {
protected:
    // A logger with the recordings of `records` records each, entered into its device.
    LoggerEmulator_ROQ& placeROQ(const std::vector<std::uint32_t>& records)
    {
        auto& logger = place<LoggerEmulator_ROQ>(LoggerFamily::ROQ, kSlot);
        for (std::size_t i = 0; i < records.size(); ++i)
            logger.addRecording(records[i], i + 1);
        return logger;
    }
    // For the next case of a table: a new manager, no logger plugged in.
    void startOver()
    {
        unplugAll();
        manager = std::make_unique<ConnectionManager>();
        loggers.clear();
    }
    void enterRecordings(LoggerEmulator_ROQ& logger, AttachedDevice& device)
    {
        auto& info = static_cast<RecordingInfo_ROQ&>(device.getRecordingInfo());
        for (const auto& r : logger.recordings())
            info.addRecording(device.getHeader(), r.startSector, r.stopSector());
    }
    // The logger's clock runs modulo its period; a time base below 200,000,000 is taken
    // to have wrapped once.
    static DateTime reportedStart(const LoggerEmulator_ROQ::Recording& r)
    {
        // The lead is not included: callers subtract 900 s for a recording of several sectors, or
        // the seconds found in the last sector for one of a single sector.
        const std::int64_t wrap = r.timeBase < 200000000 ? kPeriod : 0;
        return since2004(std::int64_t(r.timeBase) + wrap + r.startOffset);
    }
};

TEST_F(ROQList, StageFourReadsEveryRecordingsStart)
{
    // 100 records fill four sectors; 4 records and the end mark leave byte 40 the first
    // erased one of a one-sector recording.
    LoggerEmulator_ROQ& logger = placeROQ({100, 4});
    connectPlaced();
    AttachedDevice& device = deviceIn(kSlot);
    enterRecordings(logger, device);
    manager->connectAllStage4_RecordingInfo();

    const auto& recordings = logger.recordings();
    ASSERT_EQ(recordings[0].sectorCount, 4u);
    ASSERT_EQ(recordings[1].sectorCount, 1u);
    RecordingInfo& info = device.getRecordingInfo();
    DateTime longStart = reportedStart(recordings[0]);
    longStart.addSeconds(-900);
    DateTime shortStart = reportedStart(recordings[1]);
    // Byte 40 is the first erased one, and 40 * 3.75 s = 150 s.
    shortStart.addSeconds(-150);
    EXPECT_EQ(info.getHeader(0).startDateTime, longStart);
    EXPECT_EQ(info.getHeader(1).startDateTime, shortStart);
    for (unsigned i = 0; i < 2; ++i) {
        const DatxHeader& header = info.getHeader(i);
        EXPECT_EQ(header.sampleRate, 10);
        EXPECT_EQ(header.payloadBytesPerSector, 240);
        EXPECT_EQ(header.dataLayout, 3);
        EXPECT_EQ(header.recordingStatusA, recordings[i].status);
        EXPECT_EQ(header.timeBaseSeconds, recordings[i].timeBase + kPeriod);
    }
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
}

TEST_F(ROQList, ShortReplyLeavesTheRecordingUnreadAndTheLoggerUnfailed)
{
    LoggerEmulator_ROQ& logger = placeROQ({50});
    connectPlaced();
    AttachedDevice& device = deviceIn(kSlot);
    enterRecordings(logger, device);
    // Silenced only after connecting, so the recording-info request is what goes unanswered. The
    // header then keeps its default start time.
    logger.faults().silent = true;
    manager->connectAllStage4_RecordingInfo();
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_EQ(device.getRecordingInfo().getHeader(0).startDateTime, DateTime{});
}

TEST_F(ROQList, WithoutRecordingsNothingIsSent)
{
    placeROQ({});
    connectPlaced();
    const auto written = bus.status(ports[0]).bytesWritten;
    manager->connectAllStage4_RecordingInfo();
    // The port's byte count stands still, so stage four sent nothing at all; without recordings
    // the info also stays marked unread.
    EXPECT_EQ(bus.status(ports[0]).bytesWritten, written);
    EXPECT_FALSE(deviceIn(kSlot).getRecordingInfoRead());
}

TEST_F(ROQList, DownloadWritesEveryRecordingIntoAFileThatReadsBack)
{
    LoggerEmulator_ROQ& logger = placeROQ({100, 4, 61});
    connectPlaced();
    AttachedDevice& device = deviceIn(kSlot);
    enterRecordings(logger, device);
    manager->connectAllStage4_RecordingInfo();
    download();

    EXPECT_EQ(device.getDownloadStates(), (std::vector<int>{DL_STATE_SUCCESSFUL, DL_STATE_SUCCESSFUL, DL_STATE_SUCCESSFUL}));
    const auto& recordings = logger.recordings();
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        SCOPED_TRACE(i);
        const auto parsed = readBack(device, i);
        ASSERT_EQ(parsed->getStatus(), DATX_STATUS_OK);
        EXPECT_EQ(parsed->getHeader().deviceCode, 41);
        // The start time that stage four worked out, lead included, must reach the file unchanged.
        EXPECT_EQ(parsed->getHeader().startDateTime, device.getRecordingInfo().getHeader(unsigned(i)).startDateTime);
        const auto& section = dynamic_cast<const DatxDataSection_ROQ3S&>(parsed->getDataSection());
        EXPECT_EQ(section.records.size(), recordings[i].records);
        // One status record per sector taken; the LED flashes counted from the recording's
        // start, one per 64-sample block, run with the block count of every sector but the
        // last, whose erased end counts as samples to the host and not to the logger.
        const DatxSensorData& sensors = device.getRecordingInfo().getRecording(unsigned(i)).getSensorData();
        // A one-sector recording is taken together with the sector after it, so it yields two
        // status records: sector counts of 4, 1 and 3 give 4, 2 and 3.
        const std::uint32_t taken = recordings[i].sectorCount == 1 ? 2 : recordings[i].sectorCount;
        ASSERT_EQ(sensors.ledFlashCounter.size(), taken);
        EXPECT_LE(sensors.ledFlashCounter.front(), sensors.blockCount.front());
        // n + 1 < sectorCount leaves out the last sector; for a one-sector recording the loop does
        // not run.
        for (std::size_t n = 0; n + 1 < recordings[i].sectorCount; ++n)
            EXPECT_NEAR(double(sensors.ledFlashCounter[n]), double(sensors.blockCount[n]), 1.0) << "sector " << n;
    }
}

// The counters of a recording start afresh with it, wherever it lies in the logger's memory:
// each recording is read once and kept.
TEST_F(ROQList, EveryRecordingIsReadOnceWhereverItStarts)
{
    // At 30 records a sector, 6,100 records fill 203 sectors and part of another, and 30,000 fill
    // 1,000, so the recording after them starts beyond sector 200 or 1,000.
    struct Case {
        const char* name;
        std::vector<std::uint32_t> records;  // per recording; 6,100 records fill 204 sectors
    };
    const Case cases[] = {
        {"at sector 0", {61}},
        {"past sector 200", {6100, 61}},
        {"past sector 1000", {30000, 100}},
        {"one sector, streamed with the next recording's first", {4, 61}},
        {"one sector past sector 200, streamed with the next recording's first", {6100, 4, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        LoggerEmulator_ROQ& logger = placeROQ(c.records);
        connectPlaced();
        AttachedDevice& device = deviceIn(kSlot);
        enterRecordings(logger, device);
        manager->connectAllStage4_RecordingInfo();
        ASSERT_TRUE(device.getRecordingInfoRead());
        // Taken after stage four, so that only the streams of the download are counted. One more
        // per recording means that none was read again.
        const std::uint32_t streamsBefore = logger.streamsStarted();

        log::ScopedObserver observer;
        download();
        EXPECT_EQ(device.getDownloadStates(), std::vector<int>(c.records.size(), DL_STATE_SUCCESSFUL));
        EXPECT_EQ(logger.streamsStarted(), streamsBefore + c.records.size()) << "a recording read more than once";
        EXPECT_FALSE(observer.contains(log::Level::INFO, "reading the recording again"));
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(i);
            const auto parsed = readBack(device, i);
            ASSERT_EQ(parsed->getStatus(), DATX_STATUS_OK);
            const auto& section = dynamic_cast<const DatxDataSection_ROQ3S&>(parsed->getDataSection());
            EXPECT_EQ(section.records.size(), c.records[i]);
        }
    }
}

}  // namespace
}  // namespace kiv
