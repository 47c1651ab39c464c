// A logger whose bookkeeping is corrupt can tell a stop sector a few sectors short of its
// recording. The stream up to that sector holds together; the logger's LED-flash count, which
// closes the recording, then runs ahead of the stream's last counter. Where it runs ahead by more
// than an honest logger's does, the download is never reported through, and the logger keeps its
// recording. The memory after the stop sector says nothing of its own: a set-up need not empty
// the memory, and an older recording may lie there. Against a recording whose accounts already
// disagree, a written sector there says the logger wrote on past its stop, which reading again
// does not change.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

class StopSectorToldShort : public testing_support::DeviceRoadFixture {
protected:
    // The download polls its way through an MK4's wait before a second read: coarser polls get
    // there in less wall time, and are still far shorter than a sector on the line.
    StopSectorToldShort() { bus.setPollCost(std::chrono::microseconds(100)); }

    // Whether a warning begins with `head` and ends with `tail`.
    static bool failedOn(const log::ScopedObserver& observer, const std::string& head, const std::string& tail)
    {
        for (const log::LogMessage& message : observer.messages()) {
            if (message.level == log::Level::WARNING && message.text.starts_with(head)
                && message.text.ends_with(tail))
                return true;
        }
        return false;
    }

    static std::string warningsOf(const log::ScopedObserver& observer)
    {
        std::string all = "warnings:";
        for (const log::LogMessage& message : observer.messages()) {
            if (message.level == log::Level::WARNING)
                all += "\n  " + message.text;
        }
        return all;
    }
};

// Twin loggers holding three minutes of walking (a few dozen sectors): the first tells its
// stop sector short by more sectors than an honest flash count runs ahead, the second is its
// clean twin. The first's road must not end reported through; the twin's ends with its file.
TEST_F(StopSectorToldShort, IsNeverReportedThroughAndTheLoggerKeepsItsRecording)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t bits;
        std::uint32_t sectorsShort;
        bool inDock = false;
    };
    const Case cases[] = {
        {"Micro, 8 bit, six sectors short", LoggerFamily::Micro, 8, 6},
        {"MK4Plus, 10 bit, six sectors short", LoggerFamily::MK4Plus, 10, 6},
        {"MK4, 8 bit, six sectors short, in a dock", LoggerFamily::MK4, 8, 6, true},
        {"Micro, 10 bit, six sectors short, in a dock", LoggerFamily::Micro, 10, 6, true},
        {"MK4Plus, 8 bit, twelve sectors short", LoggerFamily::MK4Plus, 8, 12},
        {"MK4, 10 bit, twelve sectors short", LoggerFamily::MK4, 10, 12},
        {"Micro, 8 bit, twelve sectors short, in a dock", LoggerFamily::Micro, 8, 12, true},
        {"MK4Plus, 10 bit, twelve sectors short, in a dock", LoggerFamily::MK4Plus, 10, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        RecordingSpec spec;
        spec.seed = 21;
        spec.script.move(180, Posture::Standing);
        plugTwinsHolding(spec, c.family, 601, [&c](LoggerEmulator& logger) {
            emulator::RecordingParameters params = logger.recordingParameters();
            params.bits = c.bits;
            logger.setRecordingParameters(params);
        }, c.inDock);
        LoggerEmulator& corrupt = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        const std::uint32_t stop = corrupt.memory()->stopSector();
        ASSERT_GT(stop, 20u);
        const std::uint32_t told = stop - c.sectorsShort;
        corrupt.faults().reportedStopSector = told;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        ASSERT_EQ(device.getRecordingInfo().getHeader(0).stopSector, told) << "the fault did not come into play";
        const std::uint16_t setupBefore = corrupt.state().setupNumber;
        const std::uint32_t cleanStreamsBefore = clean.streamsStarted();
        const std::uint32_t corruptStreamsBefore = corrupt.streamsStarted();

        log::ScopedObserver observer;
        download();
        EXPECT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(clean.streamsStarted(), cleanStreamsBefore + 1) << "the clean twin read more than once";
        EXPECT_TRUE(clean.state().downloadedMark);

        EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_EQ(datxFiles(), 1u) << "only the clean twin's file";
        EXPECT_FALSE(corrupt.state().downloadedMark);
        EXPECT_EQ(corrupt.state().setupNumber, setupBefore);
        ASSERT_NE(corrupt.memory(), nullptr);
        EXPECT_EQ(corrupt.memory()->stopSector(), stop);
        // Read again, the stream is the same: two reads agree on it. The warning names the flash
        // count against the stop sector, and the memory after the stop sector that was written.
        EXPECT_GT(corrupt.streamsStarted(), corruptStreamsBefore + 1);
        EXPECT_TRUE(failedOn(observer,
                             "Device " + device.getSerialNumber()
                                 + ": its accounts of the recording disagree, its stop sector " + std::to_string(told),
                             ", and its sector " + std::to_string(told + 1) + " after its stop sector "
                                 + std::to_string(told) + " was written, on the sectors two reads agree on too; "
                                 + "download failed"))
            << warningsOf(observer);
    }
}

// A bad-stopped logger that tells it wrote no sector past its first is empty, as it tells, and is
// set up again; so is one whose one sector is its recording, and one whose memory ends there and
// answers nothing for the sector it tells it would write next: the look there costs its line
// nothing that the battery test would wait for.
TEST_F(StopSectorToldShort, ABadStoppedLoggerThatTellsItWroteNothingIsEmpty)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        int firmware;  // 0: the family's own
        bool inDock = false;
        bool memoryOfOneSector = false;  // it sends nothing for a sector past it
    };
    const Case cases[] = {
        {"MK4, firmware 600, one sector", LoggerFamily::MK4, 600},
        {"MK4Plus, one sector, in a dock", LoggerFamily::MK4Plus, 0, true},
        {"Micro, one sector", LoggerFamily::Micro, 0},
        {"MK4, firmware 600, a memory of one sector, in a dock", LoggerFamily::MK4, 600, true, true},
        {"Micro, firmware 430, a memory of one sector, in a dock", LoggerFamily::Micro, 430, true, true},
        {"MK4Plus, a memory of one sector", LoggerFamily::MK4Plus, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        bool first = true;
        const auto prepare = [&c, &first](LoggerEmulator& logger) {
            if (c.firmware != 0)
                logger.setFirmwareVersion(c.firmware);
            if (c.memoryOfOneSector && first) {
                logger.variant().memorySectors = 1;
                logger.variant().pastTheEnd = emulator::LoggerVariant::PastTheEnd::NothingSent;
            }
            first = false;
        };
        RecordingSpec spec;
        spec.seed = 22;
        spec.script.move(1, Posture::Standing);
        spec.badStop = true;
        plugTwinsHolding(spec, c.family, 701, prepare, c.inDock);
        ASSERT_EQ(loggers[0]->memory()->stopSector(), 0u);
        const std::uint16_t setupBefore = loggers[0]->state().setupNumber;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        download();
        program("S");
        for (std::size_t n = 0; n < 2; ++n) {
            EXPECT_TRUE(devices()[n]->getMemoryEmpty());
            EXPECT_FALSE(devices()[n]->batteryUnread);
            EXPECT_EQ(loggers[n]->state().setupNumber, setupBefore + 1);
        }
        EXPECT_EQ(datxFiles(), 0u);
    }
}

// A set-up need not empty a logger's memory: past the stop sector of a recording may lie the
// sectors of an older, longer one. Nothing is wrong with such a logger; its recording comes
// through and it is set up again, on a bad stop too, and one that tells it wrote nothing is
// empty, as it tells.
TEST_F(StopSectorToldShort, AnOlderRecordingPastTheStopIsNoFault)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        double seconds;  // of its recording; the older one is five minutes long
        bool badStop = false;
        bool inDock = false;
    };
    const Case cases[] = {
        {"MK4", LoggerFamily::MK4, 60},
        {"Micro", LoggerFamily::Micro, 60},
        {"MK4Plus, in a dock", LoggerFamily::MK4Plus, 60, false, true},
        {"MK4, bad stop", LoggerFamily::MK4, 60, true},
        {"Micro, bad stop, one sector", LoggerFamily::Micro, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        RecordingSpec spec;
        spec.seed = 31;
        spec.script.move(c.seconds, Posture::Standing);
        spec.badStop = c.badStop;
        plugTwinsHolding(
            spec, c.family, 711,
            [](LoggerEmulator& logger) {
                RecordingSpec older;
                older.seed = 32;
                older.script.move(300, Posture::Upright);
                logger.variant().olderRecording = logger.recordingOf(older);
                logger.variant().setUpErasesMemory = false;
            },
            c.inDock);
        const bool oneSector = loggers[0]->memory()->stopSector() == 0;
        ASSERT_EQ(oneSector, c.seconds < 2);

        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        download();
        program("S");
        for (AttachedDevice* device : devices()) {
            SCOPED_TRACE(device->getSerialNumber());
            if (oneSector)
                EXPECT_TRUE(device->getMemoryEmpty());
            else
                EXPECT_EQ(device->getDownloadState(), DL_STATE_SUCCESSFUL) << warningsOf(observer);
            EXPECT_EQ(device->getProgrammingState(), PROG_STATE_SUCCESS) << warningsOf(observer);
        }
        if (!oneSector) {
            // The files hold the recordings the loggers had, not a sector more.
            std::vector<std::uint8_t> files[2];
            for (int n = 0; n < 2; ++n)
                files[n] = bytesAfterHeaderOf(*devices()[static_cast<std::size_t>(n)]);
            EXPECT_FALSE(files[0].empty());
            EXPECT_TRUE(files[0] == files[1]);
        }
    }
}

// The download reads the sector after the stop sector only where every logger's memory holds
// it: past sector 524,287, a smaller memory may read as another of its sectors.
TEST(SectorPastTheStop, IsReadOnlyWhereEveryMemoryHoldsIt)
{
    std::unique_ptr<AttachedDevice> device = AttachedDeviceList_MK4s().createDevice();
    RecordingInfo& info = device->getRecordingInfo();
    info.setup(device->getHeader());
    struct Case {
        std::uint32_t stop;
        std::optional<std::uint32_t> past;
    };
    const Case cases[] = {{0, 1}, {57, 58}, {524286, 524287}, {524287, std::nullopt}, {4194303, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        info.getHeader(0).stopSector = c.stop;
        EXPECT_EQ(info.sectorPastTheStop(0), c.past);
    }
}

}  // namespace
}  // namespace kiv
