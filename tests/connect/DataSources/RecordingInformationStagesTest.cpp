/*
 * Checks what stages 4 and 8 of connecting learn about the recording on a logger, using emulated
 * loggers on an emulated bus. A test plugs in loggers, gives them a recording, a programmed start
 * or erased memory, runs the stages, and compares the device's header, flags and log lines with
 * the emulator's own record. Stage 4 does the first read and leaves doubtful devices unread; stage
 * 8 goes back to those, recovers badly stopped recordings, judges the accelerometer and marks
 * silent loggers as failed. Loggers have to be set up before stage 4 runs, and deviceAt(i) follows
 * the order of plugging. The log is shared by both stages, so some tests clear it in between.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "core/parse/KivDeviceType.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingMemory;
using emulator::RecordingSpec;

// Equals three bytes of 255, the largest value the three offset bytes written by programStart can
// hold.
constexpr std::uint32_t kNoStartOffset = 0xFFFFFF;

// Adds the stage sequences and the common logger setups to the link fixture, so that each test
// starts from the same connected state.
class RecordingInformationStages : public testing_support::LinkFixture {
protected:
    // Two halves of 1800 add up to 3600 seconds, still first and then moving, so the data holds
    // both rest and movement.
    static RecordingSpec anHour()
    {
        RecordingSpec spec;
        spec.script.still(1800, Posture::LyingBack).move(1800, Posture::Standing);
        return spec;
    }

    // The logger waits for a programmed start `seconds` after its clock was set.
    static void programStart(LoggerEmulator& logger, std::uint32_t seconds)
    {
        // The memory has to be empty here: the tests built on this expect the "Memory empty"
        // lines, which depend on there being no recording.
        logger.eraseMemory();
        auto& block = logger.state().startBlock;
        // Byte 0 comes back as the header's startMode, 2 here, against 1 for the plain recording
        // in the first test.
        block[0] = 2;
        // The offset is stored low byte first in 24 bits. For 10800 (0x2A30) the bytes are 48, 42,
        // 0, as 42 * 256 + 48 = 10800. Anything above 0xFFFFFF would lose its top byte.
        block[1] = std::uint8_t(seconds);
        block[2] = std::uint8_t(seconds >> 8);
        block[3] = std::uint8_t(seconds >> 16);
    }

    // Stage 4 builds on the first three stages, so they are run here; calling this twice in one
    // test would connect again.
    void stage4()
    {
        connectUpTo(3);
        manager->connectAllStage4_RecordingInfo();
    }
    void stages4And8()
    {
        stage4();
        manager->connectAllStage8_RecordingInfo();
    }

    const DatxHeader& headerOf(AttachedDevice& device) { return device.getRecordingInfo().getHeader(0); }
    std::string serialOf(AttachedDevice& device) { return device.getSerialNumber(); }
};

TEST_F(RecordingInformationStages, FreshRecordingFillsTheHeaderInStageFour)
{
    LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
    // The code fills eight bytes, padded with spaces; the header is expected to hold it without
    // the padding, as "STUDY7".
    logger.state().fileCode = std::array<std::uint8_t, 8>{'S', 'T', 'U', 'D', 'Y', '7', ' ', ' '};
    RecordingSpec spec = anHour();
    spec.stopReason = 64;
    const RecordingMemory& memory = logger.loadRecording(spec);

    stage4();
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.getMemoryEmpty());
    EXPECT_FALSE(device.getBadStop());
    EXPECT_FALSE(device.connectionFailed);
    const DatxHeader& h = headerOf(device);
    EXPECT_EQ(h.startSector, 0u);
    EXPECT_EQ(h.stopSector, memory.stopSector());
    EXPECT_EQ(h.fileCode, "STUDY7");
    EXPECT_EQ(h.sampleRate, 20);
    EXPECT_EQ(h.bitResolution, 10);
    EXPECT_EQ(h.rangeCode, 1);
    EXPECT_EQ(h.stopReason, 64);
    EXPECT_EQ(h.startMode, 1);
    // The start and stop times must lie exactly as far apart as the emulated recording is long; no
    // tolerance is given, unlike after a bad stop.
    EXPECT_EQ(h.startDateTime.secondsUntil(h.stopDateTime), std::int64_t(memory.durationSeconds()));
    EXPECT_FALSE(h.setupHistory.empty());
    EXPECT_EQ(device.accelReadings.size(), 3u);

    const std::string serial = serialOf(device);
    EXPECT_TRUE(log.contains(serial + ": (stop sector " + std::to_string(memory.stopSector()) + ")"));
    EXPECT_TRUE(log.contains(serial + ": (freq: 20) (range:  +/-4G) (bits: 10) (comp: "));
    EXPECT_TRUE(log.contains(serial + ": (stop: "));
    EXPECT_TRUE(log.contains(serial + ": (watchdog: 0)"));
    EXPECT_FALSE(log.contains(log::Level::WARNING, ""));

    // Stage 8 has nothing left to ask, but still judges the accelerometer.
    const auto written = bus.status(ports[0]).bytesWritten;
    manager->connectAllStage8_RecordingInfo();
    // An unchanged count of written bytes shows that stage 8 sent no command to a logger already
    // read in full. The three readings it judges are those kept from stage 4.
    EXPECT_EQ(bus.status(ports[0]).bytesWritten, written);
    EXPECT_EQ(device.accelReadings.size(), 3u);
    EXPECT_NE(device.getAccelCurrent(), AccelTriple{});
    EXPECT_FALSE(device.getAccelAxesSameValue());
    EXPECT_FALSE(device.getInvalidAccelValues());
}

// Both loggers carry the same recording, so the difference in offsets comes from the family alone.
// The MK4 must keep a zero triple and still count as read.
TEST_F(RecordingInformationStages, MagnetometerOffsetsOnlyFromTheMK4PlusList)
{
    plugLogger(LoggerFamily::MK4Plus).loadRecording(anHour());
    plugLogger(LoggerFamily::MK4).loadRecording(anHour());
    stage4();
    EXPECT_EQ(deviceAt(0).magOffsets, (AccelTriple{512, 498, 530}));
    EXPECT_EQ(deviceAt(1).magOffsets, AccelTriple{});
    EXPECT_EQ(countLines("Mag offset: (512, 498, 530)"), 1);
    EXPECT_TRUE(deviceAt(0).getRecordingInfoRead());
    EXPECT_TRUE(deviceAt(1).getRecordingInfoRead());
}

// Stage 4 alone leaves the device unread, as empty memory at first looks like a bad stop. Stage 8
// asks again, finds no sector and settles it: memory empty, no bad stop, information read.
TEST_F(RecordingInformationStages, EmptyMemoryIsReadAgainInStageEightAndThenMarked)
{
    LoggerEmulator& logger = plugLogger(LoggerFamily::Micro);
    logger.eraseMemory();
    stage4();
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(device.getMemoryEmpty());
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_TRUE(log.contains(serialOf(device) + ": (bad stop)"));
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Memory empty"));

    // Clearing the log makes the checks below see stage 8 lines only.
    log.clear();
    manager->connectAllStage8_RecordingInfo();
    EXPECT_TRUE(log.contains("Bad stop: no sector information"));
    EXPECT_FALSE(log.contains("Bad stop: led flashes"));
    EXPECT_TRUE(device.getMemoryEmpty());
    EXPECT_FALSE(device.getBadStop());
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    // Three readings come from stage 4 and three more from the second read in stage 8; a logger
    // read at once stays at three.
    EXPECT_EQ(device.accelReadings.size(), 6u);
}

TEST_F(RecordingInformationStages, ProgrammedStartsAfterTheClockWasSet)
{
    // A fresh emulated logger had its clock set an hour ago.
    struct Case {
        std::uint32_t offset;
        const char* line;
        bool future;
    };
    // Offsets count from the clock setting an hour ago, so 3600 is now. 3600 + 7200 starts two
    // hours ahead and is accepted; 3600 + 432000 + 600 is five days and ten minutes ahead and is
    // refused; 60 lies 59 minutes back.
    const Case cases[] = {
        {kNoStartOffset, "Memory empty, recording offset all 255s", false},
        {3600 + 7200, "Memory empty, valid future start date", true},
        {3600 + 432000 + 600, "Memory empty with invalid recording start time in future", false},
        {60, "Memory empty, start date before now time", false},
    };
    // Plugging in table order is what lets device i be checked against row i below.
    for (const Case& c : cases)
        programStart(plugLogger(LoggerFamily::MK4), c.offset);
    stage4();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].line);
        AttachedDevice& device = deviceAt(i);
        EXPECT_TRUE(device.getMemoryEmpty());
        // Don't read this flag by its name: it is expected to be true for the valid future start
        // alone, and false for the row whose offset bytes are all 255.
        EXPECT_EQ(device.getRecordingOffsetAll255(), cases[i].future);
        EXPECT_FALSE(device.getRecordingInfoRead());
        EXPECT_EQ(headerOf(device).setupStartOffsetSeconds, cases[i].offset);
        EXPECT_EQ(headerOf(device).startMode, 2);
        if (cases[i].future) {
            // The start is reckoned from the PC time of the last clock setting, not from now: for
            // the second row the gap is 10800 seconds, though only 7200 are left.
            const std::int64_t fromLastSet = device.pcTimeAtLastSet.secondsUntil(device.futureStartTime);
            EXPECT_EQ(fromLastSet, std::int64_t(cases[i].offset));
        }
        // Exactly one line for each row shows that no device falls under two of the verdicts.
        EXPECT_EQ(countLines(cases[i].line), 1);
    }
}

// The programmed start is an offset from the clock setting, so setting the clock again would shift
// it. Stage 4 must leave the waiting logger's clock alone while still setting that of a logger
// with a finished recording.
TEST_F(RecordingInformationStages, FutureStartKeepsTheLoggersClock)
{
    LoggerEmulator& waiting = plugLogger(LoggerFamily::MK4);
    programStart(waiting, 3600 + 7200);
    const std::uint32_t clockBefore = waiting.state().clockSetValue;
    LoggerEmulator& recorded = plugLogger(LoggerFamily::MK4);
    recorded.loadRecording(anHour());
    const std::uint32_t recordedBefore = recorded.state().clockSetValue;
    stage4();
    EXPECT_EQ(waiting.state().clockSetValue, clockBefore);
    EXPECT_NE(recorded.state().clockSetValue, recordedBefore);
}

// One logger and firmware pairing, with the way its last sector is expected to be found.
struct BadStopCase {
    const char* name;
    LoggerFamily family;
    int firmware;
    // When false, the recovery must log that it restores the device state afterwards; when true,
    // that line must be missing.
    bool direct;
    // Seconds that one read of the stop sector costs; the time check counts it twice.
    double pauseSeconds;
};

class BadStopRecovery : public RecordingInformationStages,
                        public ::testing::WithParamInterface<BadStopCase> {};

TEST_P(BadStopRecovery, StopSectorAndStopTimeFromTheLastWrittenSector)
{
    const BadStopCase& c = GetParam();
    LoggerEmulator& logger = plugLogger(c.family);
    logger.setFirmwareVersion(c.firmware);
    RecordingSpec spec = anHour();
    spec.badStop = true;
    const RecordingMemory& memory = logger.loadRecording(spec);

    stage4();
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(device.getBadStop());
    // Until the last sector is known the device counts as empty, although it holds an hour of
    // data; stage 8 has to turn this round while keeping the bad stop flag.
    EXPECT_TRUE(device.getMemoryEmpty());
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_FALSE(log.contains("Bad stop: found last sector"));

    log.clear();
    const auto start = clock.now();
    manager->connectAllStage8_RecordingInfo();
    const DatxHeader& h = headerOf(device);
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.getMemoryEmpty());
    EXPECT_TRUE(device.getBadStop());
    EXPECT_EQ(h.startSector, 0u);
    EXPECT_EQ(h.stopSector, memory.stopSector());
    EXPECT_EQ(h.ledFlashCount, memory.ledFlashCount());
    EXPECT_EQ(h.stopReason, 255);
    EXPECT_TRUE(log.contains("Bad stop: found last sector " + std::to_string(memory.stopSector())));
    EXPECT_TRUE(log.contains("Bad stop: led flashes " + std::to_string(memory.ledFlashCount())));
    EXPECT_EQ(log.contains("Bad stop: restoring device state"), !c.direct);
    // Works on a copy, so the device's header stays as stage 8 left it. If recomputing the stop
    // time from the flash count changes nothing, stage 8 had already derived it that way.
    DatxHeader fromFlashes = h;
    fromFlashes.setStopTimeFromLedFlashes();
    EXPECT_EQ(h.stopDateTime, fromFlashes.stopDateTime);
    // Where the programmed rate is the rate it records at, that is the recording's length,
    // to the LED-flash step.
    if (logger.sampleRate(logger.recordingParameters()) == h.sampleRate) {
        const std::int64_t length = h.startDateTime.secondsUntil(h.stopDateTime);
        // At a rate of 20 the tolerance is 64 / 20 + 1 = 4.2 seconds.
        EXPECT_NEAR(double(length), double(memory.durationSeconds()), 64.0 / h.sampleRate + 1);
    }
    // The sector is read twice, as any value that decides what is written is taken only from two
    // replies in a row that agree, and each read of the streamed form costs its pause.
    EXPECT_GE(secondsSince(start), 2 * c.pauseSeconds);
    // With a pause of 20 the stage must take from 40 to under 50 seconds; with no pause, under 10.
    // A third paused read would break the limit.
    EXPECT_LT(secondsSince(start), 2 * c.pauseSeconds + 10);

    const auto settings = bus.status(ports[0]).settings;
    // Whichever way the sector was read, the link must end with these settings and the logger must
    // have stopped streaming, or later commands would meet a changed line.
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_EQ(settings.latencyMs, 2);
    EXPECT_EQ(settings.flowControl, FT_FLOW_NONE);
    EXPECT_FALSE(logger.streaming());
}

// Firmware 616 and 617 sit on either side of the point where the MK4 changes to the direct read.
// The Micro is not direct either, but has no pause. The lambda turns each name into a test name,
// so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    FamiliesAndFirmware, BadStopRecovery,
    ::testing::Values(BadStopCase{"MK4Plus", LoggerFamily::MK4Plus, 960, true, 0},
                      BadStopCase{"MK4Plus_old", LoggerFamily::MK4Plus, 900, true, 0},
                      BadStopCase{"MK4_617", LoggerFamily::MK4, 617, true, 0},
                      BadStopCase{"MK4_616", LoggerFamily::MK4, 616, false, 20},
                      BadStopCase{"Micro", LoggerFamily::Micro, 452, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingInformationStages, SilentBadStoppedLoggersAreAlwaysFailed)
{
    struct Case {
        std::uint8_t silentFrom;
        const char* description;
        double waitSeconds;
    };
    // Each row silences the logger from one command onward: 'i' hits the stop sector read, 'O'
    // lets that pass and hits the LED flash read. The wait is the least time before giving up.
    const Case cases[] = {{'i', "stop sector for bad stop", 240}, {'O', "reading LED flashes for bad stop", 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        manager->disconnectAll();
        log.clear();
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4Plus);
        RecordingSpec spec = anHour();
        spec.badStop = true;
        logger.loadRecording(spec);
        // A healthy neighbour on the same bus shows that the failure is pinned on the silent
        // logger only.
        plugLogger(LoggerFamily::MK4Plus).loadRecording(anHour());
        stage4();
        // The badly stopped logger was plugged in last but one, so it sits two from the end of the
        // ports.
        AttachedDevice& device = deviceAt(int(ports.size()) - 2);
        ASSERT_TRUE(device.getBadStop());
        // Silence is set only after stage 4, which has to get its answers for the bad stop to be
        // noticed.
        logger.faults().silentFromCommand = c.silentFrom;

        const auto start = clock.now();
        CR_ReadStopSectorForBadStoppers(KIV_DEVICE_MK4PLUS, true).run(*manager, false);
        // Runs in both rows. After a timeout on the stop sector it must not add a second one, as
        // the single "timed out" line below requires.
        CR_ReadLEDFLashesForBadStoppers(KIV_DEVICE_MK4PLUS, true).run(*manager, false);
        EXPECT_TRUE(device.connectionFailed);
        EXPECT_EQ(countLines("Device " + device.getSerialNumber() + " timed out on " + c.description), 1);
        EXPECT_EQ(countLines("timed out"), 1);
        EXPECT_GE(secondsSince(start), c.waitSeconds);
        EXPECT_FALSE(deviceAt(int(ports.size()) - 1).connectionFailed);
        for (auto& port : ports)
            bus.unplug(port);
        // The next round plugs in two new loggers, so the old ports must be gone for the indexes
        // from the end to match the devices.
        ports.clear();
    }
}

TEST_F(RecordingInformationStages, BadStopWithNoWrittenSectorEmptiesTheMemory)
{
    LoggerEmulator& logger = plugLogger(LoggerFamily::MK4Plus);
    RecordingSpec spec;
    spec.script.still(1, Posture::LyingBack);
    spec.badStop = true;
    spec.badStopLowByteZero = true;
    const RecordingMemory& memory = logger.loadRecording(spec);
    // The remaining checks make sense only if one second of recording leaves the stop sector at 0,
    // so the test ends here otherwise.
    ASSERT_EQ(memory.stopSector(), 0u);
    stages4And8();
    AttachedDevice& device = deviceAt(0);
    // The low byte is 0 rather than 255, and the stop must still be taken for a bad one.
    EXPECT_TRUE(log.contains(serialOf(device) + ": (bad stop 255 255 0)"));
    EXPECT_TRUE(log.contains("Bad stop: last sector 0"));
    EXPECT_FALSE(log.contains("Bad stop: led flashes"));
    EXPECT_TRUE(device.getMemoryEmpty());
    // With last sector 0 there is nothing to recover: the bad stop is dropped, the flashes are not
    // read, and the device ends like one with erased memory.
    EXPECT_FALSE(device.getBadStop());
    EXPECT_TRUE(device.getRecordingInfoRead());
}

TEST_F(RecordingInformationStages, FrozenOrImplausibleAccelerometerIsFlagged)
{
    struct Case {
        std::array<std::uint8_t, 3> reading;
        bool same, invalid;
    };
    // Three equal axes count as frozen but not as invalid, 250, 250, 10 as invalid but not frozen,
    // and the last row as neither, which guards against flagging a good sensor.
    const Case cases[] = {{{100, 100, 100}, true, false}, {{250, 250, 10}, false, true}, {{128, 128, 160}, false, false}};
    for (const Case& c : cases) {
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
        logger.loadRecording(anHour());
        logger.state().currentAcceleration = c.reading;
    }
    stages4And8();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AttachedDevice& device = deviceAt(i);
        EXPECT_EQ(device.getAccelAxesSameValue(), cases[i].same);
        EXPECT_EQ(device.getInvalidAccelValues(), cases[i].invalid);
        EXPECT_TRUE(device.getRecordingInfoRead());
    }
    // MK4 recordings here are 10-bit: the 8-bit readings are scaled by 4.
    EXPECT_EQ(countLines("Same acceleration values: 400, 400, 400"), 1);
    EXPECT_EQ(countLines("Connection VM invalid"), 1);
    // The second row scaled by 4: 250 becomes 1000 and 10 becomes 40.
    EXPECT_EQ(countLines("VM invalid: 1000, 1000, 40 ("), 3);
}

TEST_F(RecordingInformationStages, LoggerFallingSilentMidSequenceIsFailedInStageEight)
{
    LoggerEmulator& silent = plugLogger(LoggerFamily::MK4);
    silent.loadRecording(anHour());
    LoggerEmulator& healthy = plugLogger(LoggerFamily::MK4);
    const RecordingMemory& memory = healthy.loadRecording(anHour());
    // The logger answers the commands before 'z', so stage 4 gets part of its information and then
    // nothing.
    silent.faults().silentFromCommand = 'z';

    stage4();
    AttachedDevice& lost = deviceAt(0);
    AttachedDevice& fine = deviceAt(1);
    // Stage 4 marks no failure, and does not take what it could not read for read.
    EXPECT_FALSE(lost.connectionFailed);
    EXPECT_FALSE(lost.getRecordingInfoRead());
    EXPECT_FALSE(log.contains(log::Level::WARNING, "timed out"));
    EXPECT_EQ(headerOf(lost).sampleRate, 20);  // what came before it fell silent stays
    EXPECT_TRUE(fine.getRecordingInfoRead());
    EXPECT_EQ(headerOf(fine).stopSector, memory.stopSector());

    // Stage 8 asks the unread logger again, and this time the missing answer marks it as failed.
    // The healthy one keeps its result.
    manager->connectAllStage8_RecordingInfo();
    EXPECT_TRUE(lost.connectionFailed);
    EXPECT_FALSE(lost.getRecordingInfoRead());
    EXPECT_EQ(countLines("Device " + lost.getSerialNumber() + " timed out on reading last sector"), 1);
    EXPECT_EQ(countLines("timed out"), 1);
    EXPECT_TRUE(fine.getRecordingInfoRead());
    EXPECT_FALSE(fine.connectionFailed);
}

TEST_F(RecordingInformationStages, UnplugDuringTheSequenceCancelsWithoutMarking)
{
    plugLogger(LoggerFamily::MK4).loadRecording(anHour());
    plugLogger(LoggerFamily::MK4).loadRecording(anHour());
    connectUpTo(3);
    // Unplug the second logger while the third command (the file code) is under way.
    bus.onCall(ftdi::emu::DriverCall::Write, 5, [&](ftdi::emu::EmulatedBus& b) { b.unplug(ports[1]); });
    manager->connectAllStage4_RecordingInfo();
    EXPECT_TRUE(manager->cancelRequested);
    EXPECT_TRUE(log.contains("Connection change during command"));
    // The first logger was never unplugged, yet it must not count as read: the sequence was
    // cancelled before its stop sector arrived, which is why that is still 0.
    EXPECT_FALSE(deviceAt(0).getRecordingInfoRead());
    EXPECT_EQ(headerOf(deviceAt(0)).stopSector, 0u);
}

}  // namespace
}  // namespace kiv
