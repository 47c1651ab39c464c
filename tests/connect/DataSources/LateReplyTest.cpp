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

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

// Just past the time-out of the recording-information commands: the tail comes after the
// retry's purge, ahead of the retry's own reply.
constexpr auto kLate = 10100ms;
// The parameter reply is waited for inside each poll as well, so its time-out ends later.
constexpr auto kLateParameters = 10500ms;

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
};

RecordingSpec aRecording()
{
    RecordingSpec spec;
    spec.script.still(1800, Posture::LyingBack).move(600, Posture::Standing);
    return spec;
}

// What the recording-information commands store, as far as a shifted byte would change it.
void expectSameRecordingInformation(const DatxHeader& h, const DatxHeader& twin)
{
    EXPECT_EQ(h.startMode, twin.startMode);
    EXPECT_EQ(h.setupDurationBlocks, twin.setupDurationBlocks);
    EXPECT_EQ(h.sampleRate, twin.sampleRate);
    EXPECT_EQ(h.bitResolution, twin.bitResolution);
    EXPECT_EQ(h.rangeCode, twin.rangeCode);
    EXPECT_EQ(h.compression, twin.compression);
    EXPECT_EQ(h.stopSector, twin.stopSector);
    // The dates come from the two loggers' clocks, which may be read a second apart.
    EXPECT_LE(std::llabs(h.startDateTime.secondsUntil(twin.startDateTime)), 1);
    EXPECT_LE(std::llabs(h.stopDateTime.secondsUntil(twin.stopDateTime)), 1);
    EXPECT_EQ(h.stopReason, twin.stopReason);
    EXPECT_EQ(h.ledFlashCount, twin.ledFlashCount);
}

class LateReply : public testing_support::LinkFixture {};

TEST_F(LateReply, AValueIsReadRightOrTheReadFails)
{
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        loggers.clear();
        log.clear();
        // Two loggers of one family holding the same recording; only the first one misbehaves.
        for (int i = 0; i < 2; ++i)
            plugLogger(c.family).loadRecording(aRecording());
        LoggerEmulator& faulty = *loggers[0];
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

// A reply that is late only once costs the read of that stage, never the value: the rule holds
// the shifted reply back, and the next stage reads it whole.
TEST_F(LateReply, ALateTailIsNeverReadAsTheHeadOfTheRetrysReply)
{
    plugLogger(LoggerFamily::MK4).loadRecording(aRecording());
    connectUpTo(3);
    LoggerEmulator& logger = *loggers[0];
    logger.faults().lateLastByte = LoggerFaults::LateLastByte{'j', kLate};
    manager->connectAllStage4_RecordingInfo();
    AttachedDevice& device = deviceAt(0);
    EXPECT_FALSE(logger.faults().lateLastByte.has_value()) << "the fault did not come into play";
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                      + ": no two replies alike on reading start and stop sectors"));
    EXPECT_EQ(countLines(": (stop sector "), 0) << "no stop sector was taken";

    manager->connectAllStage8_RecordingInfo();
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_EQ(device.getRecordingInfo().getHeader(0).stopSector, logger.memory()->stopSector());
    EXPECT_FALSE(device.repliesInDoubt);
}

// The stop-sector search of a bad-stopped recording has two attempts: a late first reply
// leaves one whole reply and nothing to compare it with, so the read fails; it never takes
// the shifted sector.
TEST_F(LateReply, ABadStopSectorAfterALateReplyIsNeverTakenShifted)
{
    for (int i = 0; i < 2; ++i) {
        RecordingSpec spec = aRecording();
        spec.badStop = true;
        plugLogger(LoggerFamily::MK4).loadRecording(spec);
    }
    LoggerEmulator& faulty = *loggers[0];
    connectUpTo(3);
    faulty.faults().lateLastByte = LoggerFaults::LateLastByte{'i', 120100ms};
    manager->connectAllStage4_RecordingInfo();
    manager->connectAllStage8_RecordingInfo();
    AttachedDevice& device = deviceAt(0);
    EXPECT_FALSE(faulty.faults().lateLastByte.has_value()) << "the fault did not come into play";
    ASSERT_TRUE(deviceAt(1).getRecordingInfoRead());
    EXPECT_EQ(deviceAt(1).getRecordingInfo().getHeader(0).stopSector, faulty.memory()->stopSector());
    const std::string found = "Bad stop: found last sector ";
    EXPECT_EQ(countLines(found), countLines(found + std::to_string(faulty.memory()->stopSector())))
        << "only the right last sector is logged";
    EXPECT_TRUE(device.connectionFailed);
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                      + ": no two replies alike on stop sector for bad stop"));
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                      + " timed out on stop sector for bad stop"));
    device.prepareRecordingDownloads();
    EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IGNORE);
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
        unplugAll();
        loggers.clear();
        log.clear();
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

}  // namespace
}  // namespace kiv
