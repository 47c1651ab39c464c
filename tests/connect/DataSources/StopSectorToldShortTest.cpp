// A logger whose bookkeeping is corrupt can tell a stop sector a few sectors short of its
// recording. The stream up to that sector holds together, and a sector of moving samples moves
// the LED-flash counter by about one flash, which the logger's other accounts of the length
// cannot tell from an honest end; a bad-stopped logger's flash count is even read from the
// sector it names. Only the memory after the stop sector tells: on a logger whose recording
// ended there it was never written. A download of such a logger is never reported through,
// and the logger keeps its recording.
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
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModel.h"
#include "core/parse/LoggerModels.h"
#include "emulation/emulator/LoggerEmulator.h"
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
// stop sector short, the second is its clean twin. The first's road must not end reported
// through; the twin's ends with its file.
TEST_F(StopSectorToldShort, IsNeverReportedThroughAndTheLoggerKeepsItsRecording)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t bits;
        std::uint32_t sectorsShort;
        bool inDock = false;
        bool badStop = false;
    };
    const Case cases[] = {
        {"MK4, 8 bit, one sector short", LoggerFamily::MK4, 8, 1},
        {"Micro, 10 bit, one sector short", LoggerFamily::Micro, 10, 1},
        {"MK4Plus, 8 bit, one sector short, in a dock", LoggerFamily::MK4Plus, 8, 1, true},
        {"MK4, 10 bit, one sector short, in a dock", LoggerFamily::MK4, 10, 1, true},
        {"Micro, 8 bit, two sectors short", LoggerFamily::Micro, 8, 2},
        {"MK4Plus, 10 bit, two sectors short", LoggerFamily::MK4Plus, 10, 2},
        {"MK4, 8 bit, two sectors short, in a dock", LoggerFamily::MK4, 8, 2, true},
        {"Micro, 10 bit, two sectors short, in a dock", LoggerFamily::Micro, 10, 2, true},
        {"MK4Plus, 8 bit, three sectors short", LoggerFamily::MK4Plus, 8, 3},
        {"MK4, 10 bit, three sectors short", LoggerFamily::MK4, 10, 3},
        {"Micro, 8 bit, three sectors short, in a dock", LoggerFamily::Micro, 8, 3, true},
        {"MK4Plus, 10 bit, three sectors short, in a dock", LoggerFamily::MK4Plus, 10, 3, true},
        // Stopped without its stop information: the search for the sector after the last one
        // written names the sector after the short one, and the flash count comes from that one.
        {"MK4, 8 bit, bad stop, one sector short", LoggerFamily::MK4, 8, 1, false, true},
        {"Micro, 10 bit, bad stop, two sectors short, in a dock", LoggerFamily::Micro, 10, 2, true, true},
        {"MK4Plus, 10 bit, bad stop, three sectors short", LoggerFamily::MK4Plus, 10, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        RecordingSpec spec;
        spec.seed = 21;
        spec.script.move(180, Posture::Standing);
        spec.badStop = c.badStop;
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
        // (A bad-stopped logger without the direct sector read streams its last sector for its
        // flash count during the connection.)
        const std::uint32_t cleanStreamsBefore = clean.streamsStarted();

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
        // Read again, the stream is the same: two reads agree on it, and on the sector after the
        // stop sector. The warning names the stop sector against the first account that tells
        // otherwise: the flash count where the missing samples made the LED flash more than the
        // slack the counters allow, else the memory after it.
        std::string named;
        if (c.sectorsShort == 1)
            named = " against its memory, whose sector " + std::to_string(told + 1) + " after it was written";
        EXPECT_TRUE(failedOn(observer,
                             "Device " + device.getSerialNumber()
                                 + ": its accounts of the recording disagree, its stop sector " + std::to_string(told)
                                 + named,
                             ", on the sectors two reads agree on too; download failed"))
            << warningsOf(observer);
    }
}

// A bad-stopped logger that tells it wrote no sector past its first is taken as empty and set
// up. Told so by a logger that wrote more, that would erase its recording unread: the sector it
// names as the next it would write must read unwritten first. A logger whose one sector is its
// recording is still empty, and set up.
TEST_F(StopSectorToldShort, ABadStoppedLoggerIsTakenAsEmptyOnlyWhereItsNextSectorReadsUnwritten)
{
    constexpr std::uint32_t kBeforeTheFirst = 0xFFFFFF;  // told so, it names sector 0 as its next
    struct Case {
        const char* name;
        LoggerFamily family;
        int firmware;  // 0: the family's own
        std::uint32_t lastSector;
        std::optional<std::uint32_t> told;  // none: told as it is
        bool inDock = false;
    };
    const Case cases[] = {
        {"MK4, firmware 600, two sectors, its last told as 0", LoggerFamily::MK4, 600, 1, 0},
        {"MK4, firmware 626, three sectors, its last told as 0", LoggerFamily::MK4, 626, 2, 0},
        {"MK4Plus, two sectors, its last told as 0, in a dock", LoggerFamily::MK4Plus, 0, 1, 0, true},
        {"Micro, five sectors, its last told as 0", LoggerFamily::Micro, 0, 4, 0},
        {"Micro, two sectors, told to have written none", LoggerFamily::Micro, 0, 1, kBeforeTheFirst},
        {"MK4, firmware 600, one sector, told as it is", LoggerFamily::MK4, 600, 0, std::nullopt},
        {"MK4Plus, one sector, told as it is, in a dock", LoggerFamily::MK4Plus, 0, 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const auto prepare = [&c](LoggerEmulator& logger) {
            if (c.firmware != 0)
                logger.setFirmwareVersion(c.firmware);
        };
        // The shortest walk that fills the sectors wanted.
        std::optional<RecordingSpec> found;
        for (std::uint32_t seconds = 1; seconds <= 600 && !found; ++seconds) {
            RecordingSpec spec;
            spec.seed = 22;
            spec.script.move(seconds, Posture::Standing);
            spec.badStop = true;
            std::unique_ptr<LoggerEmulator> probe = LoggerEmulator::create(c.family, 1);
            prepare(*probe);
            if (probe->loadRecording(spec).stopSector() == c.lastSector)
                found = spec;
        }
        ASSERT_TRUE(found);
        plugTwinsHolding(*found, c.family, 701, prepare, c.inDock);
        LoggerEmulator& told = *loggers[0];
        LoggerEmulator& twin = *loggers[1];
        told.faults().reportedStopSector = c.told;
        const std::uint16_t setupBefore = told.state().setupNumber;

        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        download();
        program("S");

        if (!c.told) {
            // An honest one-sector recording: both loggers empty, both set up again.
            EXPECT_TRUE(device.getMemoryEmpty());
            EXPECT_EQ(told.state().setupNumber, setupBefore + 1);
            EXPECT_EQ(twin.state().setupNumber, setupBefore + 1);
            EXPECT_EQ(datxFiles(), 0u);
            continue;
        }
        // The twin comes through with its file; the logger that told short keeps its recording.
        EXPECT_EQ(devices()[1]->getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(twin.state().setupNumber, setupBefore + 1);
        EXPECT_EQ(datxFiles(), 1u) << "only the twin's file";
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_EQ(told.state().setupNumber, setupBefore);
        EXPECT_FALSE(told.state().downloadedMark);
        if (told.memory())
            EXPECT_EQ(told.memory()->stopSector(), c.lastSector);
        else
            ADD_FAILURE() << "its recording was erased";
        const std::uint32_t next = (*c.told + 1) & kBeforeTheFirst;
        EXPECT_TRUE(failedOn(observer, "Device " + device.getSerialNumber() + ": bad stop: sector " + std::to_string(next),
                             "was written; its recording stays on it"))
            << warningsOf(observer);
    }
}

// The download reads the sector after the stop sector as far as the memory goes: a recording
// that ends in the memory's last sector has nothing after it to ask for.
TEST(SectorPastTheStop, IsReadUpToTheMemorysEnd)
{
    std::unique_ptr<AttachedDevice> device = AttachedDeviceList_MK4s().createDevice();
    RecordingInfo& info = device->getRecordingInfo();
    info.setup(device->getHeader());
    const LoggerModel* model = LoggerModels::find(device->getDeviceCode(), device->getDeviceType());
    ASSERT_NE(model, nullptr);
    const std::uint32_t memoryEnd = model->memorySectors - 1;
    struct Case {
        std::uint32_t stop;
        std::optional<std::uint32_t> past;
    };
    const Case cases[] = {{0, 1}, {57, 58}, {memoryEnd - 1, memoryEnd}, {memoryEnd, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        info.getHeader(0).stopSector = c.stop;
        EXPECT_EQ(info.sectorPastTheStop(0), c.past);
    }
}

}  // namespace
}  // namespace kiv
