#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using ftdi::emu::DriverCall;
using ftdi::emu::EmulatedBus;

class DownloadSetup : public testing_support::LinkFixture {
protected:
    // A logger whose recording information has been read, ready to download.
    AttachedDevice& readyLogger(LoggerFamily family, int slot)
    {
        RecordingSpec spec;
        spec.script.still(600, Posture::LyingBack);
        plugLogger(family).loadRecording(spec);
        connectUpTo(3);
        manager->connectAllStage4_RecordingInfo();
        AttachedDevice& device = manager->getDevice(slot, 0);
        device.prepareRecordingDownloads();
        return device;
    }
};

TEST_F(DownloadSetup, StreamRequestSwitchesThePortToTheDownloadSpeed)
{
    for (auto [family, slot] : {std::pair{LoggerFamily::Micro, 0}, std::pair{LoggerFamily::MK4, 1},
                                std::pair{LoggerFamily::MK4Plus, 2}}) {
        SCOPED_TRACE(slot);
        AttachedDevice& device = readyLogger(family, slot);
        manager->getList(slot).setupNextRecordingsForDownload();
        EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IN_PROGRESS);
        const auto settings = bus.status(ports.back()).settings;
        EXPECT_EQ(settings.baudRate, 2000000u);
        EXPECT_EQ(settings.latencyMs, 10);
        EXPECT_EQ(settings.flowControl, FT_FLOW_DTR_DSR);
        EXPECT_TRUE(settings.dtr);
        EXPECT_GT(loggers.back()->sectorsStreamed(), 0u);
        EXPECT_FALSE(log.contains(log::Level::WARNING, "Failed to setup device"));
    }
}

// A reply whose last byte is still on its way when the download is set up: the stream must
// not start behind that byte, or every sector of it is one byte off.
TEST_F(DownloadSetup, StreamStartsOnAQuietLine)
{
    struct Case {
        LoggerFamily family;
        int slot;
        std::chrono::milliseconds late;  // 0: the reply came whole before the set-up
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 1, 0ms},     {LoggerFamily::MK4, 1, 3ms},   {LoggerFamily::MK4, 1, 20ms},
        {LoggerFamily::MK4, 1, 45ms},    {LoggerFamily::Micro, 0, 8ms}, {LoggerFamily::Micro, 0, 30ms},
        {LoggerFamily::MK4Plus, 2, 40ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << ", last byte " << c.late.count() << " ms late");
        unplugAll();
        loggers.clear();
        AttachedDevice& device = readyLogger(c.family, c.slot);
        LoggerEmulator& logger = *loggers.back();
        FT_HANDLE handle = device.getFtdiHandle();
        if (c.late > 0ms)
            logger.faults().lateLastByte = emulator::LoggerFaults::LateLastByte{'r', c.late};
        const std::uint8_t ask = 'r';
        std::uint32_t written = 0;
        ASSERT_EQ(FT_Write(handle, &ask, 1, &written), FT_OK);
        sleepMs(1);

        manager->getList(c.slot).setupNextRecordingsForDownload();
        ASSERT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IN_PROGRESS);
        std::array<std::uint8_t, RecordingInfo::kSectorBytes> first{};
        for (int polls = 0; polls < 1000 && queuedBytes(handle) < first.size(); ++polls)
            sleepMs(1);
        ASSERT_EQ(readQueuedBytes(handle, first.data(), RecordingInfo::kSectorBytes), RecordingInfo::kSectorBytes);
        const auto sector = logger.memory()->sector(device.getRecordingInfo().getHeader(0).startSector);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), sector.begin())) << "the stream starts one byte off";
        AttachedDevice::restoreDefaultPortSettings(handle);
    }
}

TEST_F(DownloadSetup, FailedRequestByteLeavesTheCommandSpeedAndFailsTheRecording)
{
    AttachedDevice& device = readyLogger(LoggerFamily::MK4, 1);
    // The "s" byte and two start-sector bytes go out; the third does not.
    bus.onCall(DriverCall::Write, 4, [](EmulatedBus& b) { b.failNext(DriverCall::Write, FT_IO_ERROR); });
    const auto writesBefore = bus.callCount(DriverCall::Write);
    manager->getList(1).setupNextRecordingsForDownload();
    EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_FAILED);
    EXPECT_EQ(bus.callCount(DriverCall::Write) - writesBefore, 4u);
    const auto settings = bus.status(ports[0]).settings;
    EXPECT_EQ(settings.baudRate, 19200u);
    EXPECT_FALSE(settings.dtr);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Failed to setup device " + device.getSerialNumber() + " for download"));
}

TEST_F(DownloadSetup, RecordingsIgnoredOrFailedAreNotSetUpAgain)
{
    AttachedDevice& device = readyLogger(LoggerFamily::MK4, 1);
    for (int state : {DL_STATE_IGNORE, DL_STATE_FAILED, DL_STATE_IN_PROGRESS}) {
        device.setCurrentRecordingDownloadState(state);
        const auto writes = bus.callCount(DriverCall::Write);
        manager->getList(1).setupNextRecordingsForDownload();
        EXPECT_EQ(bus.callCount(DriverCall::Write), writes);
        EXPECT_EQ(device.getCurrentRecordingDownloadState(), state);
    }
}

TEST_F(DownloadSetup, EmptyListsSendNothing)
{
    connectUpTo(0);
    bool cancel = false;
    for (int slot = 0; slot < ConnectionManager::kNumSlots; ++slot) {
        AttachedDeviceList& list = manager->getList(slot);
        list.readRecordingInformationFromDevices(cancel);
        list.readRecordingInformationFromDevicesSecondPass(cancel);
        list.setupNextRecordingsForDownload();
    }
    EXPECT_FALSE(cancel);
    EXPECT_EQ(bus.callCount(DriverCall::Write), 0u);
}

}  // namespace
}  // namespace kiv
