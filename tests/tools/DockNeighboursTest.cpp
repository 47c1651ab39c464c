// A logger of a motiDOCK whose recording is read again holds up none of the loggers beside it: each
// of them ends its connection, its download and its set-up when its clean twin does. The one read
// again waits to be read again on its own, after the others' set-up, and is set up only once its
// recording lies whole in its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadLog.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingDownloadLogRecord.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "emulation/emulator/LoggerFaults.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tools/DeviceRoad.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using Duration = platform::Clock::duration;

// Sectors 50-150 a byte early on the first read: out of line, so read again, twice.
const emulator::LoggerFaults::StreamSlip kSlip{50, 100, 150, 100};
constexpr unsigned kDockSlots = 8;

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// One logger's road, in the loggers' time from the road's start.
struct LoggerRoad {
    // When the connection stages ended, when the road learnt how its download ended, and when it
    // was set up (none when it was not).
    Duration connected{};
    std::optional<Duration> downloaded;
    std::optional<Duration> setUp;
    int downloadState = DL_STATE_NONE;
    int programmingState = PROG_STATE_NOT_PROGRAMMED;
    std::uint32_t streams = 0;
    std::vector<std::uint8_t> afterHeader;
    bool downloadedMark = false;
    // Its rows in the DownloadLog and the RecordingSetupLog, and its download records.
    int downloadRows = 0;
    int setupRows = 0;
    int downloadRecords = 0;
    bool slipped = false;
};

// The rows of today's log of `prefix` in `folder`, by serial.
std::map<std::string, int> rowsBySerial(const std::filesystem::path& folder, const std::string& prefix)
{
    std::map<std::string, int> rows;
    const std::vector<std::string> lines = testing_support::readLines(testing_support::todaysLog(folder, prefix));
    // A title line, then the column titles.
    for (std::size_t i = 2; i < lines.size(); ++i)
        ++rows[testing_support::splitFields(lines[i]).at(1)];
    return rows;
}

class DockNeighbours : public testing_support::DeviceRoadFixture {
protected:
    // A dock of `size` MK4s in slots 1 up, each holding a recording of its own; with `slipping`,
    // that logger's stream slips on its first read.
    void plugDock(unsigned size, std::optional<unsigned> slipping)
    {
        startOver();
        // The jobs run inside their starts, on the road's thread: the loggers' times are then the
        // road's own, however the machine holds up a job's thread.
        usbManager = std::make_unique<KivUsbManager>(KivUsbManager::JobBodies::Inline);
        usbManager->setDownloadFolder(out.str());
        usbManager->setDeviceLogFolder(out.str());
        // The download polls its way through the waits: coarser polls get there in less wall
        // time, and are still far shorter than a sector on the line.
        bus.setPollCost(std::chrono::microseconds(100));
        root = tree.addRootHub(2, 4);
        dock = tree.addDock(root, 1, "DOCK-8", kDockSlots);
        for (unsigned slot = 1; slot <= size; ++slot) {
            LoggerEmulator& logger = machine.addLogger(LoggerFamily::MK4, static_cast<std::uint16_t>(500 + slot));
            emulator::RecordingSpec spec;
            spec.seed = slot;
            spec.script.move(300, Posture::Standing).still(300, Posture::LyingBack).move(300, Posture::Sitting);
            logger.loadRecording(spec);
            tree.plugSerialPort(dock, slot, portOf(logger));
        }
        if (slipping)
            loggers.at(*slipping)->faults().streamSlips = {kSlip};
    }

    // The road of that dock, logger by logger.
    std::map<std::string, LoggerRoad> roadOf(unsigned size, std::optional<unsigned> slipping)
    {
        plugDock(size, slipping);

        std::map<std::string, LoggerRoad> road;
        std::ostringstream printed;
        tools::DeviceRoad deviceRoad(*usbManager, printed);
        const auto start = clock.now();
        deviceRoad.setAfterJob([&](const std::string& job) {
            if (job == "stage 8") {
                for (AttachedDevice* d : devices())
                    road[d->getSerialNumber()].connected = clock.now() - start;
            }
            if (job.rfind("download", 0) != 0)
                return;
            for (AttachedDevice* d : devices()) {
                const int state = d->getDownloadState();
                LoggerRoad& seen = road[d->getSerialNumber()];
                if (!seen.downloaded && state != DL_STATE_NONE && state != DL_STATE_IN_PROGRESS)
                    seen.downloaded = clock.now() - start;
            }
        });
        EXPECT_TRUE(deviceRoad.run()) << printed.str();
        for (AttachedDevice* d : devices()) {
            LoggerRoad& seen = road[d->getSerialNumber()];
            const LoggerEmulator& logger = loggerOf(*d);
            if (logger.lastSetUpAt())
                seen.setUp = *logger.lastSetUpAt() - start;
            seen.downloadState = d->getDownloadState();
            seen.programmingState = d->getProgrammingState();
            seen.streams = logger.streamsStarted();
            seen.afterHeader = bytesAfterHeaderOf(*d);
            seen.downloadedMark = logger.state().downloadedMark;
            seen.slipped = slipping && &logger == loggers.at(*slipping).get();
        }
        for (const auto& [serial, rows] : rowsBySerial(out.path(), DownloadLog::kFilePrefix))
            road[serial].downloadRows = rows;
        for (const auto& [serial, rows] : rowsBySerial(out.path(), RecordingSetupLog::kFilePrefix))
            road[serial].setupRows = rows;
        for (const RecordingDownloadLogRecord& record : usbManager->getLogRecords().recordingDownload)
            ++road[record.getSerial()].downloadRecords;
        tree.removeDevice(root, 1);
        return road;
    }

    usb::EmulatedUsbTree::HubId root{};
    usb::EmulatedUsbTree::HubId dock{};
};

TEST_F(DockNeighbours, ARecordingReadAgainHoldsUpNoOtherLogger)
{
    struct Case {
        unsigned size;
        unsigned slipping;
    };
    const Case cases[] = {{3, 1}, {8, 1}, {8, 7}};
    // The loggers' requests go out one after another; a neighbour skipped may end sooner.
    constexpr Duration kSlack = 1s;
    for (const Case& c : cases) {
        SCOPED_TRACE("a dock of " + std::to_string(c.size) + ", slot " + std::to_string(c.slipping + 1) + " slips");
        const std::map<std::string, LoggerRoad> twin = roadOf(c.size, std::nullopt);
        const std::map<std::string, LoggerRoad> road = roadOf(c.size, c.slipping);
        ASSERT_EQ(twin.size(), c.size);
        ASSERT_EQ(road.size(), c.size);
        ASSERT_EQ(std::count_if(road.begin(), road.end(), [](const auto& entry) { return entry.second.slipped; }), 1);
        for (const auto& [serial, seen] : road) {
            SCOPED_TRACE(serial);
            const LoggerRoad& clean = twin.at(serial);
            ASSERT_TRUE(clean.downloaded && clean.setUp);
            ASSERT_TRUE(seen.downloaded) << "its download did not end";
            ASSERT_TRUE(seen.setUp) << "not set up";
            // It comes through as its twin does, with the same recording in its file.
            EXPECT_EQ(seen.downloadState, DL_STATE_SUCCESSFUL);
            EXPECT_EQ(seen.programmingState, PROG_STATE_SUCCESS);
            ASSERT_FALSE(seen.afterHeader.empty());
            EXPECT_TRUE(seen.afterHeader == clean.afterHeader) << "its file differs from its twin's";
            // Set up again, it holds a recording that is not downloaded: a download job after its
            // set-up gives it no mark.
            EXPECT_EQ(seen.downloadedMark, clean.downloadedMark);
            // Told once, whichever job ended its download and whichever step set it up.
            EXPECT_EQ(seen.downloadRows, 1);
            EXPECT_EQ(seen.downloadRecords, 1);
            EXPECT_EQ(seen.setupRows, 1);
            // Set up only once its download had ended: the road learns that at the end of a job,
            // and a set-up is never part of one.
            EXPECT_GE(*seen.setUp, *seen.downloaded);
            if (seen.slipped) {
                EXPECT_EQ(seen.streams, 3u) << "not read again";
                continue;
            }
            EXPECT_EQ(seen.streams, 1u);
            EXPECT_LE(seen.connected, clean.connected + kSlack)
                << "connected after " << seconds(seen.connected) << " s, its twin after " << seconds(clean.connected);
            EXPECT_LE(*seen.downloaded, *clean.downloaded + kSlack)
                << "download ended after " << seconds(*seen.downloaded) << " s, its twin's after "
                << seconds(*clean.downloaded);
            EXPECT_LE(*seen.setUp, *clean.setUp + kSlack)
                << "set up after " << seconds(*seen.setUp) << " s, its twin after " << seconds(*clean.setUp);
        }
    }
}

// A logger left waiting to be read again while the others are set up is looked after as one that
// waits within the download: the road cancelled, or the logger pulled out, it is let go at once,
// with its recording still on it, and the others are not held up.
TEST_F(DockNeighbours, ALoggerLeftToBeReadAgainIsLetGoAtOnce)
{
    enum class Event { Cancel, Unplug };
    struct Case {
        const char* name;
        Event event;
        int state;
        const char* logged;
    };
    const Case cases[] = {
        {"the road cancelled", Event::Cancel, DL_STATE_CANCELLED, "download cancelled while it waited to be read again"},
        {"pulled out", Event::Unplug, DL_STATE_FAILED, "unplugged while it waited to be read again"},
    };
    constexpr unsigned kSlipping = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugDock(3, kSlipping);
        LoggerEmulator& slipper = *loggers[kSlipping];
        const std::uint16_t setupBefore = slipper.state().setupNumber;
        const std::uint32_t stop = slipper.memory()->stopSector();
        std::ostringstream printed;
        tools::DeviceRoad deviceRoad(*usbManager, printed);
        platform::Clock::time_point lastJobEnded = clock.now();
        std::optional<Duration> readAgainTook;
        deviceRoad.setAfterJob([&](const std::string& job) {
            if (job == "download") {
                // Once the others' downloads have ended, while it waits.
                EXPECT_EQ(slipper.streamsStarted(), 1u);
                if (c.event == Event::Cancel)
                    deviceRoad.cancel();
                else
                    tree.removeDevice(dock, kSlipping + 1);
            }
            if (job == "download, reading again")
                readAgainTook = clock.now() - lastJobEnded;
            lastJobEnded = clock.now();
        });
        log::ScopedObserver observer;
        EXPECT_FALSE(deviceRoad.run());
        AttachedDevice* device = nullptr;
        for (AttachedDevice* d : devices())
            if (&loggerOf(*d) == &slipper)
                device = d;
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getDownloadState(), c.state);
        EXPECT_TRUE(observer.contains("Device " + device->getSerialNumber() + ": " + c.logged)) << printed.str();
        ASSERT_TRUE(readAgainTook.has_value()) << printed.str();
        EXPECT_LE(*readAgainTook, 1s) << "let go after " << seconds(*readAgainTook) << " s";
        EXPECT_EQ(slipper.streamsStarted(), 1u) << "read again";
        EXPECT_EQ(slipper.state().setupNumber, setupBefore);
        EXPECT_EQ(slipper.memory()->stopSector(), stop);
        EXPECT_FALSE(slipper.state().downloadedMark);
        EXPECT_TRUE(device->getRecordingInfo().getDownloadedFilePaths().empty());
        // The others: downloaded, and set up unless the road was cancelled.
        for (AttachedDevice* d : devices()) {
            if (d == device)
                continue;
            EXPECT_EQ(d->getDownloadState(), DL_STATE_SUCCESSFUL) << d->getSerialNumber();
            EXPECT_EQ(d->getProgrammingState(),
                      c.event == Event::Cancel ? PROG_STATE_NOT_PROGRAMMED : PROG_STATE_SUCCESS)
                << d->getSerialNumber();
        }
        tree.removeDevice(root, 1);
    }
}

}  // namespace
}  // namespace kiv
