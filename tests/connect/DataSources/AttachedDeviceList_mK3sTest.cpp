/*
 * Checks how a logger list tells an empty memory from a programmed start that is still ahead, and
 * how its connection stages and download act on emulated loggers. The first test needs no
 * emulator: it fills in the fields of a bare device and calls the flag update directly. The others
 * share the fixture's bus and manager and keep one order: place a logger, load or erase its
 * memory, connect, run stage four, then look at the device in kSlot, the log or the port's byte
 * count. Faults come after connecting, so that stage four is what meets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "connect/DataSources/AttachedDeviceList_mK3s.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceListFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::Posture;
using emulator::RecordingSpec;
using testing_support::LoggerEmulator;
using testing_support::LoggerFamily;

// The family's commands address the list of its type, which is the second of its two slots.
constexpr int kSlot = ConnectionManager::SLOT_MK3_B;

// One row: two input flags and a start time, then the two flags expected afterwards. The start
// relative to now is offset minus lastSetAgo: 100 - 90 puts it 10 s ahead, 60 - 3600 puts it 3540
// s in the past.
struct MemoryEmptyCase {
    const char* name;
    bool memoryEmpty;
    bool offsetAll255;
    std::uint32_t offset;           // programmed start, from the last clock set
    std::int64_t lastSetAgo;        // seconds before now
    bool expectEmpty;
    bool expectOffsetAll255;
};

// If either flag is set on entry, the start decides which one is left: ahead of now leaves the
// offset flag, passed or exactly now leaves the memory flag. In no row do both remain, and with
// neither set the start is not looked at, even though that row's lies 100 s ahead.
TEST(mK3MemoryEmptyCheck, StartAheadIsNotEmptyAndNoFiveDayLimit)
{
    const MemoryEmptyCase cases[] = {
        {"start 10 s ahead", true, false, 100, 90, false, true},
        {"start six days ahead", true, false, 6 * 86400, 0, false, true},
        {"start passed", true, false, 60, 3600, true, false},
        {"start now", false, true, 60, 60, true, false},
        // Nothing programmed: the memory stays empty instead of waiting half a year.
        {"offset all ones", true, false, 0xFFFFFF, 0, true, false},
        {"neither flag", false, false, 100, 0, false, false},
    };
    for (const MemoryEmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionManager manager;
        AttachedDevice& device = testing_support::addDevice(manager, {kSlot, 0x101, "30000123"});
        device.getRecordingInfo().setup(device.getHeader());
        device.getRecordingInfo().getHeader(0).setupStartOffsetSeconds = c.offset;
        device.setMemoryEmpty(c.memoryEmpty);
        device.recordingOffsetAll255 = c.offsetAll255;
        device.pcTimeAtLastSet.setToNow();
        device.pcTimeAtLastSet.addSeconds(static_cast<int>(-c.lastSetAgo));
        // A copy taken before the call, so that rows without a start ahead can show that
        // futureStartTime was left alone.
        const DateTime before = device.futureStartTime;
        log::ScopedObserver observed;

        // The cast is unchecked: it holds only while kSlot names a slot whose list really is an
        // AttachedDeviceList_mK3s.
        static_cast<AttachedDeviceList_mK3s&>(manager.getList(kSlot)).updateMemoryEmptyFlags();

        EXPECT_EQ(device.getMemoryEmpty(), c.expectEmpty);
        EXPECT_EQ(device.getRecordingOffsetAll255(), c.expectOffsetAll255);
        if (c.expectOffsetAll255) {
            // The start is counted from the last clock set, not from now: the first row expects
            // 100 s here although only 10 s are left to wait.
            EXPECT_EQ(device.pcTimeAtLastSet.secondsUntil(device.futureStartTime), std::int64_t(c.offset));
        } else {
            EXPECT_EQ(device.futureStartTime, before);
        }
        EXPECT_TRUE(observed.texts().empty());
    }
}

class mK3List : public testing_support::OtherFamiliesFixture {
protected:
    // Two stretches of 900 s, lying and then standing, make the 1800 s recording that these tests
    // load.
    static RecordingSpec halfAnHour()
    {
        RecordingSpec spec;
        spec.script.still(900, Posture::LyingBack).move(900, Posture::Standing);
        return spec;
    }
};

TEST_F(mK3List, StageFourReadsAndMarksAndStageEightSendsNothing)
{
    LoggerEmulator& logger = place<LoggerEmulator>(LoggerFamily::mK3, kSlot);
    // The emulator's own account of the recording; the stop sector and duration the device reads
    // are compared with it instead of with fixed numbers.
    const emulator::RecordingMemory& memory = logger.loadRecording(halfAnHour());
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    const DatxHeader& header = device.getRecordingInfo().getHeader(0);
    EXPECT_EQ(header.deviceCode, 12);
    EXPECT_EQ(header.stopSector, memory.stopSector());
    EXPECT_EQ(header.sampleRate, 20);
    EXPECT_EQ(header.startDateTime.secondsUntil(header.stopDateTime), std::int64_t(memory.durationSeconds()));
    // No acceleration reads in this family's sequence.
    EXPECT_TRUE(device.accelReadings.empty());

    // The port's count of bytes sent so far. If it is the same after stage eight, that stage wrote
    // nothing to the logger.
    const auto written = bus.status(ports[0]).bytesWritten;
    manager->connectAllStage8_RecordingInfo();
    EXPECT_EQ(bus.status(ports[0]).bytesWritten, written);
}

TEST_F(mK3List, ProgrammedStartAheadIsMarkedInStageFour)
{
    LoggerEmulator& logger = place<LoggerEmulator>(LoggerFamily::mK3, kSlot);
    logger.eraseMemory();
    // The clock was set an hour ago; the start lies ten minutes ahead.
    auto& block = logger.state().startBlock;
    // 4200 s, or 0x001068, stored low byte first: bytes 1 to 3 of the block become 0x68, 0x10,
    // 0x00.
    const std::uint32_t offset = 3600 + 600;
    block = {2, std::uint8_t(offset), std::uint8_t(offset >> 8), std::uint8_t(offset >> 16), 0, 0, 0, 0,
             0xFF, 0xFF, 0xFF, 0xFF};
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_FALSE(device.getMemoryEmpty());
    EXPECT_TRUE(device.getRecordingOffsetAll255());
    EXPECT_EQ(device.pcTimeAtLastSet.secondsUntil(device.futureStartTime), std::int64_t(offset));
    EXPECT_TRUE(device.getRecordingInfoRead());
}

TEST_F(mK3List, SilentLoggerIsFailedInStageFour)
{
    LoggerEmulator& logger = place<LoggerEmulator>(LoggerFamily::mK3, kSlot);
    logger.loadRecording(halfAnHour());
    connectPlaced();
    // Silenced only once connected; otherwise the logger would already be missing before stage
    // four could time out on it.
    logger.faults().silent = true;
    manager->connectAllStage4_RecordingInfo();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_TRUE(device.connectionFailed);
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + " timed out on "));
}

TEST_F(mK3List, ConnectionChangeEndsTheSequenceWithoutMarking)
{
    // The second logger is pulled out; the first is still there and would answer.
    place<LoggerEmulator>(LoggerFamily::mK3, kSlot).loadRecording(halfAnHour());
    place<LoggerEmulator>(LoggerFamily::mK3, kSlot).loadRecording(halfAnHour());
    connectPlaced();
    // ports.back() is the logger placed last, so the device checked below is the one still plugged
    // in.
    bus.unplug(ports.back());
    manager->connectAllStage4_RecordingInfo();

    // A changed set of devices cancels the whole stage, unlike a silent logger, which is failed by
    // itself. The remaining device is therefore neither read nor failed, and its header still has
    // stop sector 0.
    EXPECT_TRUE(manager->cancelRequested);
    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_FALSE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_EQ(device.getRecordingInfo().getHeader(0).stopSector, 0u);
}

TEST_F(mK3List, DownloadWritesAFileThatReadsBack)
{
    LoggerEmulator& logger = place<LoggerEmulator>(LoggerFamily::mK3, kSlot);
    logger.loadRecording(halfAnHour());
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    download();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_EQ(device.getDownloadStates(), std::vector<int>{DL_STATE_SUCCESSFUL});
    const auto parsed = readBack(device);
    ASSERT_EQ(parsed->getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(parsed->getHeader().deviceCode, 12);
    const std::vector<std::uint8_t> expected = testing_support::recordedData(logger);
    const std::vector<std::uint8_t>& data = parsed->getDataSection().rawData;
    // Must stop the test on failure: std::equal below is given no end for the second range and
    // would read past expected if data were longer.
    ASSERT_LE(data.size(), expected.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin()));
    // The file may end up to 252 bytes before the logger's data does: for 10000 recorded bytes,
    // 9748 to 10000 pass. What it holds must match from the first byte.
    EXPECT_GE(data.size() + 252, expected.size());
}

}  // namespace
}  // namespace kiv
