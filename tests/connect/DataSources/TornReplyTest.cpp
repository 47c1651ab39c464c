// A reply cut short on the line is asked for again; the answer to the retry must be read on
// its own, never behind the bytes that the torn reply left in the receive queue.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/AttachedDeviceList_LapTACs.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

class TornReply : public testing_support::LinkFixture {};

TEST_F(TornReply, RetryIsReadFromAnEmptyQueue)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        std::size_t keep;  // bytes of the first reply that reach the host
    };
    const Case cases[] = {
        {"stop sector", 'j', 2},
        {"file code", 'z', 3},
        {"recording information", 'x', 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        loggers.clear();
        log.clear();
        // Two loggers holding the same recording; only the first one's reply is torn.
        RecordingSpec spec;
        spec.script.still(1800, Posture::LyingBack).move(600, Posture::Standing);
        for (int i = 0; i < 2; ++i) {
            LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
            logger.state().fileCode = std::array<std::uint8_t, 8>{'S', 'T', 'U', 'D', 'Y', '7', ' ', ' '};
            logger.loadRecording(spec);
        }
        LoggerEmulator& torn = *loggers[0];
        torn.faults().cutReplyOnce = LoggerFaults::CutReply{c.command, c.keep};
        connectUpTo(3);
        manager->connectAllStage4_RecordingInfo();

        AttachedDevice& device = deviceAt(0);
        const DatxHeader& h = device.getRecordingInfo().getHeader(0);
        const DatxHeader& twin = deviceAt(1).getRecordingInfo().getHeader(0);
        EXPECT_FALSE(torn.faults().cutReplyOnce.has_value()) << "the fault did not come into play";
        EXPECT_EQ(h.stopSector, torn.memory()->stopSector());
        EXPECT_EQ(twin.stopSector, torn.memory()->stopSector());
        EXPECT_EQ(h.fileCode, "STUDY7");
        EXPECT_EQ(h.startDateTime.secondsUntil(h.stopDateTime), twin.startDateTime.secondsUntil(twin.stopDateTime));
        EXPECT_EQ(h.ledFlashCount, twin.ledFlashCount);
        EXPECT_EQ(h.stopReason, twin.stopReason);
        EXPECT_EQ(h.watchdogCount, twin.watchdogCount);
        EXPECT_TRUE(device.getRecordingInfoRead());
        EXPECT_FALSE(device.connectionFailed);
    }
}

class TornReplyRoad : public testing_support::DeviceRoadFixture {};

TEST_F(TornReplyRoad, TornStopSectorReplyStillDownloadsTheRecordingWhole)
{
    plugLogger(LoggerFamily::MK4, 301);
    LoggerEmulator& logger = *loggers.front();
    // The stop-sector reply loses its last byte: A6 00 of A6 00 00 reaches the host.
    logger.faults().cutReplyOnce = LoggerFaults::CutReply{'j', 2};
    connect();
    ASSERT_EQ(devices().size(), 1u);
    AttachedDevice& device = *devices().front();
    ASSERT_FALSE(logger.faults().cutReplyOnce.has_value()) << "the fault did not come into play";
    // Checked before the download: read wrong, the stop sector would make it gigabytes long.
    ASSERT_EQ(device.getRecordingInfo().getHeader(0).stopSector, logger.memory()->stopSector());

    log::ScopedObserver observer;
    download();
    EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
    EXPECT_TRUE(observer.contains(log::Level::INFO, "download successful"));
    expectFilesHoldTheRecordings();
}

// The LapTAC list reads its stop sector with a loop of its own.
class TornReplyLapTAC : public testing_support::OtherFamiliesFixture {};

TEST_F(TornReplyLapTAC, RetryOfTheStopSectorIsReadFromAnEmptyQueue)
{
    constexpr int kSlot = ConnectionManager::SLOT_LAPTAC;
    auto& logger = place<emulator::LoggerEmulator_LapTAC>(LoggerFamily::LapTAC, kSlot);
    logger.loadSummaryPages(10001);  // stop sector 10000: the reply is 0x10 0x27 0x00
    connectPlaced();
    logger.faults().cutReplyOnce = LoggerFaults::CutReply{AttachedDeviceList_LapTACs::kReadStopSector, 2};
    manager->connectAllStage4_RecordingInfo();

    AttachedDevice& device = deviceIn(kSlot);
    EXPECT_FALSE(logger.faults().cutReplyOnce.has_value()) << "the fault did not come into play";
    EXPECT_EQ(device.getRecordingInfo().getHeader(0).stopSector, 10000u);
    EXPECT_TRUE(device.getRecordingInfoRead());
    EXPECT_FALSE(device.connectionFailed);
}

}  // namespace
}  // namespace kiv
