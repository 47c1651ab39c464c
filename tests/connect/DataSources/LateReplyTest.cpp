// The link carries no checksum: after an attempt that brought no whole reply in its time-out,
// bytes of that reply may still come and shift the next one by a byte. Such a logger's value is
// taken only when two whole replies in a row agree; otherwise its read fails as a silent one's.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/TwinHeaders.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using testing_support::expectSameRecordingInformation;

// Just past the time-out of the recording-information commands: the tail comes after the
// retry's purge, ahead of the retry's own reply.
constexpr auto kLate = 10100ms;
// The parameter reply is waited for inside each poll as well, so its time-out ends later.
constexpr auto kLateParameters = 10500ms;
// The commands polled every 200 ms end their wait later than their time-out by up to a period.
constexpr auto kLateLastSector = 10450ms;
constexpr auto kLateEeprom = 6300ms;
constexpr auto kLateDeviceInformation = 6500ms;

struct FaultCase {
    const char* name;
    LoggerFamily family;
    std::function<void(LoggerFaults&)> arm;
};

const FaultCase kFaultCases[] = {
    {"j, last byte late", LoggerFamily::MK4, [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'j', kLate}; }},
    {"g, last byte late", LoggerFamily::MK4Plus,
     [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'g', kLateParameters}; }},
    {"x, last byte late", LoggerFamily::Micro, [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'x', kLate}; }},
    {"o, last byte late", LoggerFamily::MK4, [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'o', kLate}; }},
    {"j, last byte late twice", LoggerFamily::MK4,
     [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'j', kLate, 2}; }},
    {"j, last byte late on every reply", LoggerFamily::MK4,
     [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'j', kLate, 100}; }},
    {"j, cut short", LoggerFamily::MK4, [](LoggerFaults& f) { f.cutReplyOnce = LoggerFaults::CutReply{'j', 2}; }},
    {"g, two late tails in a row", LoggerFamily::MK4Plus,
     [](LoggerFaults& f) { f.lateLastBytes = LoggerFaults::LateLastBytes{'g', {kLateParameters, 1000ms}}; }},
    {"x, two late tails in a row", LoggerFamily::Micro,
     [](LoggerFaults& f) { f.lateLastBytes = LoggerFaults::LateLastBytes{'x', {kLate, 2000ms}}; }},
};

RecordingSpec aRecording()
{
    RecordingSpec spec;
    spec.script.still(1800, Posture::LyingBack).move(600, Posture::Standing);
    return spec;
}

class LateReply : public testing_support::LinkFixture {
protected:
    // For the next case of a table: an empty bus, no logger, an empty log.
    void startOver()
    {
        unplugAll();
        loggers.clear();
        log.clear();
    }

    // Starts over with two loggers of one family holding the same recording; only the first
    // one, which this returns, misbehaves.
    LoggerEmulator& plugTwins(LoggerFamily family, const RecordingSpec& spec = aRecording())
    {
        startOver();
        for (int i = 0; i < 2; ++i)
            plugLogger(family).loadRecording(spec);
        return *loggers[0];
    }
};

TEST_F(LateReply, AValueIsReadRightOrTheReadFails)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        LoggerEmulator& faulty = plugTwins(c.family);
        connectUpTo(3);
        c.arm(faulty.faults());
        AttachedDevice& device = deviceAt(0);

        manager->connectAllStage4_RecordingInfo();
        // Stage 8 makes the recording entry of a device it reads again anew.
        const auto header = [&](int index) -> const DatxHeader& {
            return deviceAt(index).getRecordingInfo().getHeader(0);
        };
        const DatxHeader& twin = header(1);
        ASSERT_TRUE(deviceAt(1).getRecordingInfoRead());
        EXPECT_EQ(twin.stopSector, faulty.memory()->stopSector());
        if (device.getRecordingInfoRead()) {
            SCOPED_TRACE("read in stage 4");
            expectSameRecordingInformation(header(0), twin);
        }
        manager->connectAllStage8_RecordingInfo();
        if (!device.connectionFailed) {
            SCOPED_TRACE("read by stage 8");
            EXPECT_TRUE(device.getRecordingInfoRead());
            expectSameRecordingInformation(header(0), twin);
        } else {
            EXPECT_FALSE(device.getRecordingInfoRead());
            EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + " timed out on "));
            device.prepareRecordingDownloads();
            EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IGNORE);
        }
        // Whatever happened, no value that the logger did not send reached the log.
        EXPECT_FALSE(log.contains(log::Level::INFO, "(start: undefined)"));
        const std::string rightStop = ": (stop sector " + std::to_string(twin.stopSector) + ")";
        EXPECT_EQ(countLines(": (stop sector "), countLines(rightStop)) << "only the right stop sector is logged";
        EXPECT_GE(countLines(rightStop), device.connectionFailed ? 1 : 2);
    }
}

// The last byte of one reply comes just past the time-out, and that of the next one late by a
// shorter while: the retry and the ask after it both read "last byte before + head of this
// reply", alike. Such a pair is never taken; the value is read right or the read fails.
TEST_F(LateReply, TwoLateTailsInARowNeverAgreeOnTheShiftedBytes)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t command;
        std::chrono::milliseconds first;   // just past the command's time-out and last poll
        std::chrono::milliseconds second;  // anything shorter than a time-out
        bool deviceInformation;            // read in stages 3 and 7, not 4 and 8
    };
    const Case cases[] = {
        {"j, 200 ms", LoggerFamily::MK4, 'j', kLate, 200ms, false},
        {"j, 9.9 s, Micro", LoggerFamily::Micro, 'j', kLate, 9900ms, false},
        {"g, 1 s, MK4Plus", LoggerFamily::MK4Plus, 'g', kLateParameters, 1000ms, false},
        {"g, 4 s, Micro", LoggerFamily::Micro, 'g', kLateParameters, 4000ms, false},
        {"x, 2 s", LoggerFamily::MK4, 'x', kLate, 2000ms, false},
        {"x, 9.9 s, MK4Plus", LoggerFamily::MK4Plus, 'x', kLate, 9900ms, false},
        {"o, 2 s", LoggerFamily::MK4, 'o', kLateLastSector, 2000ms, false},
        {"H, 1 s, MK4Plus", LoggerFamily::MK4Plus, 'H', kLateEeprom, 1000ms, false},
        {"v, 2 s", LoggerFamily::MK4, 'v', kLateDeviceInformation, 2000ms, true},
        {"r, 3 s, Micro", LoggerFamily::Micro, 'r', kLateDeviceInformation, 3000ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEmulator& faulty = plugTwins(c.family);
        const auto arm = [&] {
            faulty.faults().lateLastBytes = LoggerFaults::LateLastBytes{c.command, {c.first, c.second}};
        };
        if (c.deviceInformation) {
            connectUpTo(2);
            arm();
            manager->connectAllStage3_KIVDeviceInfo();
            manager->connectAllStage5_FTDI();
            manager->connectAllStage6_KIV();
            manager->connectAllStage7_KIVDeviceInfo();
        } else {
            connectUpTo(3);
            arm();
            manager->connectAllStage4_RecordingInfo();
            manager->connectAllStage8_RecordingInfo();
        }
        EXPECT_FALSE(faulty.faults().lateLastBytes.has_value()) << "the fault did not come into play";
        AttachedDevice& device = deviceAt(0);
        AttachedDevice& twin = deviceAt(1);
        ASSERT_FALSE(twin.connectionFailed);
        if (device.connectionFailed) {
            EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + " timed out on "));
            EXPECT_FALSE(device.getRecordingInfoRead());
            continue;
        }
        EXPECT_EQ(device.getFirmwareVersion(), twin.getFirmwareVersion());
        EXPECT_EQ(device.getDeviceCode(), twin.getDeviceCode());
        EXPECT_FLOAT_EQ(device.getBatteryVoltage(), twin.getBatteryVoltage());
        if (!c.deviceInformation) {
            ASSERT_TRUE(device.getRecordingInfoRead());
            const DatxHeader& h = device.getRecordingInfo().getHeader(0);
            expectSameRecordingInformation(h, twin.getRecordingInfo().getHeader(0));
            // The setup history holds times of the logger's own clock: it is held against the
            // logger's memory rather than against the twin's.
            const auto area = faulty.state().setupHistory.area();
            EXPECT_EQ(h.setupHistoryBlock, std::vector<std::uint8_t>(area.begin(), area.end()));
        }
        // No value that the logger did not send reached the log.
        EXPECT_FALSE(log.contains(log::Level::INFO, "(start: undefined)"));
        EXPECT_FALSE(log.contains(log::Level::INFO, ": (0V)"));
        const std::string rightFirmware = ": (firmware " + std::to_string(faulty.identity().firmwareVersion) + ")";
        EXPECT_EQ(countLines(": (firmware "), countLines(rightFirmware));
    }
}

// A reply that is late only once costs the logger a few more asks, never the value: the
// retry's reply is shifted and has a byte over, so it is not counted, and the two whole
// replies after it agree on the right sector.
TEST_F(LateReply, ALateTailIsNeverReadAsTheHeadOfTheRetrysReply)
{
    plugLogger(LoggerFamily::MK4).loadRecording(aRecording());
    connectUpTo(3);
    LoggerEmulator& logger = *loggers[0];
    logger.faults().lateLastByte = LoggerFaults::LateLastByte{'j', kLate};
    manager->connectAllStage4_RecordingInfo();
    AttachedDevice& device = deviceAt(0);
    EXPECT_FALSE(logger.faults().lateLastByte.has_value()) << "the fault did not come into play";
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_EQ(device.getRecordingInfo().getHeader(0).stopSector, logger.memory()->stopSector());
    const std::string rightStop = ": (stop sector " + std::to_string(logger.memory()->stopSector()) + ")";
    EXPECT_EQ(countLines(": (stop sector "), 1);
    EXPECT_EQ(countLines(rightStop), 1);
    EXPECT_FALSE(device.repliesInDoubt);
    EXPECT_FALSE(log.contains(log::Level::WARNING, ""));
}

// The stop-sector search of a bad-stopped recording has two attempts: after one late or torn
// reply, the one whole reply left has nothing to compare it with, so the logger is asked to
// confirm it beyond those two. It reads right, and never takes the shifted sector.
TEST_F(LateReply, ABadStopSectorAfterALateOrTornReplyIsConfirmedAndReadRight)
{
    struct Case {
        const char* name;
        std::function<void(LoggerFaults&)> arm;
        std::function<bool(const LoggerFaults&)> armed;
    };
    const Case cases[] = {
        {"late", [](LoggerFaults& f) { f.lateLastByte = LoggerFaults::LateLastByte{'i', 120100ms}; },
         [](const LoggerFaults& f) { return f.lateLastByte.has_value(); }},
        {"torn", [](LoggerFaults& f) { f.cutReplyOnce = LoggerFaults::CutReply{'i', 2}; },
         [](const LoggerFaults& f) { return f.cutReplyOnce.has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpec badStop = aRecording();
        badStop.badStop = true;
        LoggerEmulator& faulty = plugTwins(LoggerFamily::MK4, badStop);
        connectUpTo(3);
        c.arm(faulty.faults());
        manager->connectAllStage4_RecordingInfo();
        manager->connectAllStage8_RecordingInfo();
        AttachedDevice& device = deviceAt(0);
        EXPECT_FALSE(c.armed(faulty.faults())) << "the fault did not come into play";
        ASSERT_TRUE(deviceAt(1).getRecordingInfoRead());
        const DatxHeader& twin = deviceAt(1).getRecordingInfo().getHeader(0);
        EXPECT_EQ(twin.stopSector, faulty.memory()->stopSector());
        const std::string found = "Bad stop: found last sector ";
        EXPECT_EQ(countLines(found), countLines(found + std::to_string(faulty.memory()->stopSector())))
            << "only the right last sector is logged";
        EXPECT_FALSE(device.connectionFailed);
        ASSERT_TRUE(device.getRecordingInfoRead());
        expectSameRecordingInformation(device.getRecordingInfo().getHeader(0), twin);
        EXPECT_FALSE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber()));
        device.prepareRecordingDownloads();
        EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_NONE);
    }
}

// Device time and battery are live: two replies of one logger differ a little, and still agree.
TEST_F(LateReply, LiveValuesOfALoggerInDoubtAreTakenWhenTheyAgreeWithinTheirOwnChange)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        std::chrono::milliseconds late;  // past the command's time-out and its last poll
    };
    const Case cases[] = {{"device time", 'u', 10100ms}, {"battery", 'r', 6500ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
        logger.state().battery = 170;
        logger.state().batteryJitter = 12;
        connectUpTo(2);
        logger.faults().lateLastByte = LoggerFaults::LateLastByte{c.command, c.late};
        manager->connectAllStage3_KIVDeviceInfo();
        manager->connectAllStage5_FTDI();
        manager->connectAllStage6_KIV();
        manager->connectAllStage7_KIVDeviceInfo();
        AttachedDevice& device = deviceAt(0);
        EXPECT_FALSE(logger.faults().lateLastByte.has_value()) << "the fault did not come into play";
        EXPECT_TRUE(device.getDeviceInfoRead());
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_FALSE(device.repliesInDoubt);
        EXPECT_NEAR(device.getBatteryVoltage(), 170 / 46.3f, 12 / 46.3f + 1e-4f);
        DateTime now;
        now.setToNow();
        EXPECT_LE(std::llabs(device.deviceTime.secondsUntil(now)), 30);
        EXPECT_EQ(device.getFirmwareVersion(), logger.identity().firmwareVersion);
    }
}

// Every reply of a logger ends late, and a stale byte like a reply's last one comes just behind
// the head of that reply. The reply is whole with the stale byte and reads right; its own last
// byte then heads the next reply, whose own last byte heads the one after: from there on two
// replies in a row are shifted alike and agree. Replies that took longer to come whole than the
// first one did may have a byte still on its way, however alike they are.
TEST_F(LateReply, AStaleByteLikeAReplysLastNeverMakesTwoShiftedRepliesAgree)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t command;
        std::uint32_t replyBytes;
    };
    const Case cases[] = {
        {"x, MK4", LoggerFamily::MK4, 'x', 32},       {"g, MK4", LoggerFamily::MK4, 'g', 32},
        {"z, MK4", LoggerFamily::MK4, 'z', 8},        {"j, Micro", LoggerFamily::Micro, 'j', 3},
        {"H, MK4Plus", LoggerFamily::MK4Plus, 'H', 256}, {"x, MK4Plus", LoggerFamily::MK4Plus, 'x', 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerEmulator& faulty = plugTwins(c.family);
        connectUpTo(3);
        AttachedDevice& device = deviceAt(0);
        // The logger's own reply, asked for before anything goes wrong.
        FT_HANDLE handle = device.getFtdiHandle();
        std::uint32_t written = 0;
        ASSERT_EQ(FT_Write(handle, &c.command, 1, &written), FT_OK);
        for (int polls = 0; polls < 1000 && queuedBytes(handle) < c.replyBytes; ++polls)
            sleepMs(1);
        std::vector<std::uint8_t> reply(c.replyBytes);
        ASSERT_EQ(readQueuedBytes(handle, reply.data(), c.replyBytes), c.replyBytes);

        faulty.faults().lastByteDelay = 740ms;
        faulty.faults().noiseAfterRequests.push_back(
            {c.command, faulty.requestsTaken(c.command) + 1, 1ms, {reply.back()}});
        manager->connectAllStage4_RecordingInfo();
        manager->connectAllStage8_RecordingInfo();
        EXPECT_GT(faulty.requestsTaken(c.command), 2u) << "the fault did not come into play";
        AttachedDevice& twin = deviceAt(1);
        ASSERT_TRUE(twin.getRecordingInfoRead());
        if (device.connectionFailed) {
            EXPECT_FALSE(device.getRecordingInfoRead());
            continue;
        }
        ASSERT_TRUE(device.getRecordingInfoRead());
        const DatxHeader& h = device.getRecordingInfo().getHeader(0);
        expectSameRecordingInformation(h, twin.getRecordingInfo().getHeader(0));
        EXPECT_EQ(h.fileCode, twin.getRecordingInfo().getHeader(0).fileCode);
        const auto area = faulty.state().setupHistory.area();
        if (c.family != LoggerFamily::Micro) {
            EXPECT_EQ(h.setupHistoryBlock, std::vector<std::uint8_t>(area.begin(), area.end()));
        }
    }
}

class LateReplyRoad : public testing_support::DeviceRoadFixture {};

// The whole road: whatever came late, the file holds the recording and nothing more, or there
// is no file and the logger keeps its recording.
TEST_F(LateReplyRoad, NoFileIsLargerThanTheRecording)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        startOver();

        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        c.arm(logger.faults());
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        log::ScopedObserver observer;
        download();
        if (device.connectionFailed) {
            EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
            EXPECT_FALSE(observer.contains(log::Level::INFO, "download successful"));
            continue;
        }
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        expectFilesHoldTheRecordings();
    }
}

// A logger whose every reply comes seconds late, from the handshake on, beside its clean twin.
// Requests asked again while an answer is on its way leave answers over; those land in the next
// stage's or job's replies unless each request waits for what the line still owes. The road
// ends as the twin's, or the logger is left as it was: never a file of another recording's
// values, nor a logger set up on them.
TEST_F(LateReplyRoad, EveryReplyLateNeverBecomesAnotherValue)
{
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds late;
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 900ms},    {LoggerFamily::MK4, 5300ms}, {LoggerFamily::Micro, 5300ms},
        {LoggerFamily::MK4Plus, 6600ms}, {LoggerFamily::MK4, 8400ms}, {LoggerFamily::Micro, 12000ms},
        {LoggerFamily::MK4, 19000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", every reply "
                                          << c.late.count() << " ms late");
        startOver();
        emulator::RecordingSpec spec;
        spec.seed = 3;
        spec.script.move(60, Posture::Standing).still(7200, Posture::LyingBack);
        spec.unwrittenSectorByte = 0x00;
        plugTwinsHolding(spec, c.family, 701);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        faulty.faults().replyDelay = c.late;
        const auto setupBefore = faulty.state().setupNumber;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        download();
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        const bool downloaded = device.getDownloadState() == DL_STATE_SUCCESSFUL;
        if (downloaded) {
            EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
            testing_support::expectSameHeader(headerOfFile(device), headerOfFile(twin));
        } else {
            EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
            EXPECT_FALSE(faulty.state().downloadedMark);
        }
        EXPECT_EQ(datxFiles(), downloaded ? 2u : 1u);
        // The road programs a logger only once its recording lies whole in its file.
        if (!downloaded) {
            EXPECT_EQ(faulty.state().setupNumber, setupBefore);
            EXPECT_NE(faulty.memory(), nullptr);
            continue;
        }
        program("SAME");
        if (device.getProgrammingState() == PROG_STATE_SUCCESS) {
            EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        }
    }
}

}  // namespace
}  // namespace kiv
