// Sector numbers that the logger's recording cannot fill are a failed read, never a download: the
// download would otherwise ask for every sector up to them, gigabytes of erased memory. How large
// a logger's memory is, it does not tell: no sector number is refused for that alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/OtherFamiliesFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using ftdi::emu::DriverCall;

// A6 00 A6: the stop-sector reply A6 00 read together with the first byte of its retry.
constexpr std::uint32_t kTornStopSector = 0xA600A6;

RecordingSpec aShortRecording(bool badStop = false)
{
    RecordingSpec spec;
    spec.script.still(600, Posture::LyingBack);
    spec.badStop = badStop;
    return spec;
}

class SectorBounds : public testing_support::LinkFixture {};

TEST_F(SectorBounds, StopSectorBeyondWhatTheRecordingCanFillFailsTheReadAndTheDevice)
{
    struct Case {
        const char* name;
        std::uint32_t reported;
        bool badStop;  // the sector comes from the bad-stop search of stage 8
        const char* timedOutOn;
    };
    const Case cases[] = {
        {"torn stop sector", kTornStopSector, false, "reading start and stop sectors"},
        {"highest sector number", 0xFEFFFF, false, "reading start and stop sectors"},
        {"bad stop, last sector beyond what the recording can fill", kTornStopSector, true, "stop sector for bad stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& corrupt = plugLogger(LoggerFamily::MK4);
        corrupt.loadRecording(aShortRecording(c.badStop));
        corrupt.faults().reportedStopSector = c.reported;
        LoggerEmulator& healthy = plugLogger(LoggerFamily::MK4);
        healthy.loadRecording(aShortRecording());
        connectUpTo(3);
        AttachedDevice& device = deviceAt(0);
        const std::string tooFar = "Device " + device.getSerialNumber() + ": sectors 0 to "
            + std::to_string(c.reported) + " are more than its recording can fill";

        manager->connectAllStage4_RecordingInfo();
        EXPECT_FALSE(device.getRecordingInfoRead());
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_EQ(log.contains(log::Level::WARNING, tooFar), !c.badStop);

        manager->connectAllStage8_RecordingInfo();
        EXPECT_TRUE(log.contains(log::Level::WARNING, tooFar));
        EXPECT_TRUE(device.connectionFailed);
        EXPECT_FALSE(device.getRecordingInfoRead());
        EXPECT_EQ(countLines("Device " + device.getSerialNumber() + " timed out on " + c.timedOutOn), 1);
        EXPECT_NE(device.getRecordingInfo().getHeader(0).stopSector, c.reported);
        device.prepareRecordingDownloads();
        EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IGNORE);

        AttachedDevice& other = deviceAt(1);
        EXPECT_TRUE(other.getRecordingInfoRead());
        EXPECT_FALSE(other.connectionFailed);
        EXPECT_EQ(other.getRecordingInfo().getHeader(0).stopSector, healthy.memory()->stopSector());
    }
}

// Whatever read them, sectors that run backwards never start a download; a logger set to record
// until its memory is full may hold any sector its replies can name.
TEST_F(SectorBounds, DownloadIsNotSetUpForSectorsThatRunBackwards)
{
    using Sectors = std::pair<std::uint32_t, std::uint32_t>;  // start, stop
    struct Case {
        const char* name;
        Sectors (*sectors)(std::uint32_t reportedStop);
        bool fits;
    };
    const Case cases[] = {
        {"start after stop", [](std::uint32_t stop) { return Sectors{stop + 1, stop}; }, false},
        {"the last sector every memory holds", [](std::uint32_t) { return Sectors{0, 524287}; }, true},
        {"the largest sector a reply names", [](std::uint32_t) { return Sectors{0, 0xFFFFFF}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        loggers.clear();
        log.clear();
        plugLogger(LoggerFamily::MK4).loadRecording(aShortRecording());
        connectUpTo(3);
        manager->connectAllStage4_RecordingInfo();
        AttachedDevice& device = deviceAt(0);
        ASSERT_TRUE(device.getRecordingInfoRead());
        DatxHeader& header = device.getRecordingInfo().getHeader(0);
        // Set to record until its memory is full, the logger's sectors are bounded by nothing it tells.
        header.setupDurationBlocks = 0;
        std::tie(header.startSector, header.stopSector) = c.sectors(header.stopSector);
        device.prepareRecordingDownloads();
        const auto writes = bus.callCount(DriverCall::Write);

        manager->getList(1).setupNextRecordingsForDownload();
        const std::string line = "Device " + device.getSerialNumber() + ": sectors "
            + std::to_string(header.startSector) + " to " + std::to_string(header.stopSector) + " run backwards";
        EXPECT_EQ(log.contains(log::Level::WARNING, line), !c.fits);
        EXPECT_EQ(device.getCurrentRecordingDownloadState(), c.fits ? DL_STATE_IN_PROGRESS : DL_STATE_FAILED);
        if (!c.fits) {
            EXPECT_EQ(bus.callCount(DriverCall::Write), writes) << "no download request";
            EXPECT_EQ(bus.status(ports[0]).settings.baudRate, 19200u);
            EXPECT_TRUE(log.contains(log::Level::WARNING,
                                     "Failed to setup device " + device.getSerialNumber() + " for download"));
        }
    }
}

// The LapTAC list sends its download request in a way of its own.
class SectorBoundsLapTAC : public testing_support::OtherFamiliesFixture {};

TEST_F(SectorBoundsLapTAC, DownloadIsNotSetUpForSectorsThatRunBackwards)
{
    constexpr int kSlot = ConnectionManager::SLOT_LAPTAC;
    for (int i = 0; i < 2; ++i)
        place<emulator::LoggerEmulator_LapTAC>(LoggerFamily::LapTAC, kSlot).loadSummaryPages(3);
    connectPlaced();
    manager->connectAllStage4_RecordingInfo();
    AttachedDevice& corrupt = deviceIn(kSlot, 0);
    AttachedDevice& fine = deviceIn(kSlot, 1);
    DatxHeader& header = corrupt.getRecordingInfo().getHeader(0);
    header.startSector = header.stopSector + 1;
    corrupt.prepareRecordingDownloads();
    fine.prepareRecordingDownloads();

    manager->getList(kSlot).setupNextRecordingsForDownload();
    EXPECT_EQ(corrupt.getCurrentRecordingDownloadState(), DL_STATE_FAILED);
    EXPECT_EQ(loggers[0]->sectorsStreamed(), 0u);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + corrupt.getSerialNumber() + ": sectors "
                                                      + std::to_string(header.startSector) + " to "
                                                      + std::to_string(header.stopSector) + " run backwards"));
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Failed to setup device " + corrupt.getSerialNumber()));
    EXPECT_EQ(fine.getCurrentRecordingDownloadState(), DL_STATE_IN_PROGRESS);
    EXPECT_GT(loggers[1]->sectorsStreamed(), 0u);
}

class SectorBoundsRoad : public testing_support::DeviceRoadFixture {
protected:
    // The failed logger is neither downloaded nor programmed: its recording stays where it is.
    void expectNeitherDownloadedNorProgrammed(AttachedDevice& device, LoggerEmulator& logger,
                                              const log::ScopedObserver& observer)
    {
        download();
        EXPECT_EQ(device.getDownloadState(), DL_STATE_IGNORE);
        EXPECT_FALSE(observer.contains("download successful"));
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
            EXPECT_NE(entry.path().extension(), ".datx") << entry.path();
        EXPECT_EQ(logger.sectorsStreamed(), 0u);

        const auto setupBefore = logger.state().setupNumber;
        program("BOUND");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_FAILED_NOT_CONNECTED);
        EXPECT_EQ(logger.state().setupNumber, setupBefore);
        EXPECT_FALSE(logger.state().downloadedMark);
    }
};

TEST_F(SectorBoundsRoad, LoggerReportingAnImpossibleStopSectorIsNeitherDownloadedNorReprogrammed)
{
    plugLogger(LoggerFamily::MK4, 301);
    LoggerEmulator& logger = *loggers.front();
    logger.faults().reportedStopSector = kTornStopSector;
    connect();
    ASSERT_EQ(devices().size(), 1u);
    AttachedDevice& device = *devices().front();
    // Checked before the download, which would otherwise ask for ten million sectors.
    ASSERT_FALSE(device.isFullyConnected());
    EXPECT_TRUE(device.connectionFailed);

    log::ScopedObserver observer;
    expectNeitherDownloadedNorProgrammed(device, logger, observer);
}

// The recording information says how long the logger was set to record and in what format: a
// stop sector past what that can fill comes from a garbled reply, and is a failed read.
TEST_F(SectorBoundsRoad, StopSectorBeyondWhatTheRecordingCanFillIsAFailedRead)
{
    struct Case {
        const char* name;
        RecordingSpec spec;
        // Byte 1 of every stop-sector reply, when garbled: 4,096 sectors more or so.
        std::optional<std::uint8_t> garbledMiddleByte;
        LoggerFamily family = LoggerFamily::MK4;
        std::optional<std::uint8_t> rateByte;
    };
    RecordingSpec ranToTheEnd;
    ranToTheEnd.script.move(60, Posture::Standing).still(120, Posture::LyingBack).move(30, Posture::Sitting);
    RecordingSpec stoppedEarly = ranToTheEnd;
    stoppedEarly.programmedSeconds = 7 * 86400;
    stoppedEarly.stopReason = 2;
    RecordingSpec movingAllAlong;  // no two samples alike: the most sectors its length can fill
    movingAllAlong.script.move(600, Posture::Standing);
    const Case cases[] = {
        {"garbled stop sector", ranToTheEnd, std::uint8_t(0x10), LoggerFamily::MK4, std::nullopt},
        {"ran to the end of its length", ranToTheEnd, std::nullopt, LoggerFamily::MK4, std::nullopt},
        {"stopped early", stoppedEarly, std::nullopt, LoggerFamily::MK4, std::nullopt},
        {"moving all along, to the end of its length", movingAllAlong, std::nullopt, LoggerFamily::MK4, std::nullopt},
        // Its samples come at 20 Hz, its length counts periods of its rate byte: twice as many
        // samples to a block.
        {"an MK4Plus with a magnetometer asked for 10 Hz, moving all along, to the end of its length", movingAllAlong,
         std::nullopt, LoggerFamily::MK4Plus, std::uint8_t(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();

        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        if (c.rateByte) {
            emulator::RecordingParameters parameters = logger.recordingParameters();
            parameters.rateHz = *c.rateByte;
            logger.setRecordingParameters(parameters);
        }
        logger.loadRecording(c.spec);
        if (c.garbledMiddleByte)
            logger.faults().garbleReply = emulator::LoggerFaults::GarbleReply{'j', 1, *c.garbledMiddleByte, 100};
        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        if (!c.garbledMiddleByte) {
            download();
            EXPECT_FALSE(device.connectionFailed);
            EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
            expectFilesHoldTheRecordings();
            EXPECT_FALSE(observer.contains(log::Level::WARNING, "can fill"));
            continue;
        }
        EXPECT_TRUE(device.connectionFailed);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + ": sectors 0 to "));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "are more than its recording can fill"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                               + " timed out on reading start and stop sectors"));
        expectNeitherDownloadedNorProgrammed(device, logger, observer);
    }
}

}  // namespace
}  // namespace kiv
