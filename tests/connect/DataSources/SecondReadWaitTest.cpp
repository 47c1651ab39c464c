// A recording whose sectors do not hold together is read again, and kept where two reads agree
// on every sector: after a first read that slipped, a second and a third. An MK4 takes no
// request for a while after it has streamed: each request waits for that. The wait is the
// waiting logger's own: the loggers beside it stream on meanwhile, and the loggers of a dock
// that all wait do so side by side. Each road ends as its clean twin's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/DownloadManager.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/TwinHeaders.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFamily;
using emulator::Posture;
using Slip = emulator::LoggerFaults::StreamSlip;
using Duration = platform::Clock::duration;

const Duration kMk4Recovery = std::chrono::seconds(LoggerModels::ofFamily(KIV_DEVICE_MK4).streamRecoverySeconds);

// Sectors 50-150 a byte early on the first read: out of line, read again, whole the second and
// the third time.
const Slip kSlip{50, 100, 150, 100};

struct Logger {
    LoggerFamily family;
    std::uint16_t serial;
    int movingSeconds;  // the recording: moving, lying still as long, then moving again
    bool slips;         // on the faulty road, its stream slips once
};

// What one download left, and when, in the emulated clock from the download's start.
struct Road {
    struct OfLogger {
        int state = DL_STATE_NONE;
        // When the logger was first asked for its sectors, and when it had sent the last sector
        // of its last stream.
        Duration firstAsked{};
        Duration ended{};
        // How long after each read but the last it was asked for its sectors again.
        std::vector<Duration> askedAgainAfter;
        // The file's bytes after its header block, and its header.
        std::vector<std::uint8_t> afterHeader;
        DatxHeader header;
        bool downloadedMark = false;
        std::uint16_t setupNumber = 0;
        std::uint32_t streams = 0;
    };
    std::map<std::string, OfLogger> loggers;
    Duration total{};

    // From the first request any logger took to the last sector any logger sent: the road as
    // the loggers lived it, whenever the download's thread set out and the test's poll saw it end.
    Duration span() const
    {
        std::optional<Duration> first;
        Duration last{};
        for (const auto& [serial, seen] : loggers) {
            first = std::min(first.value_or(seen.firstAsked), seen.firstAsked);
            last = std::max(last, seen.ended);
        }
        return last - first.value_or(Duration{});
    }
    // The longest time a logger took from its first request to its last sector.
    Duration longestRead() const
    {
        Duration longest{};
        for (const auto& [serial, seen] : loggers)
            longest = std::max(longest, seen.ended - seen.firstAsked);
        return longest;
    }
};

class SecondReadWait : public testing_support::DeviceRoadFixture {
protected:
    // The download polls its way through the waits (the recovery, the data time-out): coarser
    // polls get there in less wall time, and are still far shorter than a sector on the line.
    SecondReadWait() { bus.setPollCost(std::chrono::microseconds(100)); }

    // Plugs `loggers`, in a dock of their own or each on its own port, and connects them.
    void plugAndConnect(const std::vector<Logger>& loggersToPlug, bool inDock)
    {
        startOver();
        ports.clear();
        std::optional<usb::EmulatedUsbTree::HubId> dock;
        if (inDock)
            dock = addDock();
        unsigned slot = 0;
        for (const Logger& l : loggersToPlug) {
            LoggerEmulator& logger = machine.addLogger(l.family, l.serial);
            emulator::RecordingSpec spec;
            spec.seed = l.serial;
            spec.script.move(l.movingSeconds, Posture::Standing)
                .still(l.movingSeconds, Posture::LyingBack)
                .move(l.movingSeconds, Posture::Sitting);
            logger.loadRecording(spec);
            if (dock)
                ports.push_back(tree.plugSerialPort(*dock, ++slot, portOf(logger)));
            else
                ports.push_back(bus.plug(portOf(logger, 0x10 + l.serial)));
        }
        connect();
    }

    // The bus port of each logger plugged in, in the order plugged.
    std::vector<ftdi::emu::PortId> ports;

    // Downloads, and takes from each logger when it streamed.
    Road downloadAndFollow()
    {
        Road road;
        const auto start = clock.now();
        EXPECT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll));
        road.total = clock.now() - start;
        for (AttachedDevice* device : devices()) {
            Road::OfLogger& seen = road.loggers[device->getSerialNumber()];
            seen.state = device->getDownloadState();
            const LoggerEmulator& logger = loggerOf(*device);
            seen.downloadedMark = logger.state().downloadedMark;
            seen.setupNumber = logger.state().setupNumber;
            seen.streams = logger.streamsStarted();
            const std::vector<LoggerEmulator::StreamTimes> streams = logger.streamTimes();
            if (!streams.empty())
                seen.firstAsked = streams.front().requested - start;
            if (!streams.empty() && streams.back().allSent)
                seen.ended = *streams.back().allSent - start;
            for (std::size_t n = 1; n < streams.size(); ++n) {
                if (streams[n - 1].allSent)
                    seen.askedAgainAfter.push_back(streams[n].requested - *streams[n - 1].allSent);
            }
            if (device->getRecordingInfo().getDownloadedFilePaths().size() != 1)
                continue;
            seen.afterHeader = bytesAfterHeaderOf(*device);
            seen.header = headerOfFile(*device);
        }
        return road;
    }

    Road roadOf(const std::vector<Logger>& loggersToPlug, bool inDock, bool withSlips)
    {
        plugAndConnect(loggersToPlug, inDock);
        for (std::size_t i = 0; i < loggersToPlug.size(); ++i) {
            if (withSlips && loggersToPlug[i].slips)
                loggers[i]->faults().streamSlips = {kSlip};
        }
        return downloadAndFollow();
    }

    static double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
};

TEST_F(SecondReadWait, HoldsUpNoOtherLogger)
{
    struct Case {
        const char* name;
        std::vector<Logger> loggers;
        bool inDock;
    };
    // The Micro's recording takes longer to download than the MK4's first read: it is still
    // streaming while the MK4 waits.
    const Case cases[] = {
        {"a Micro beside a slipping MK4",
         {{LoggerFamily::MK4, 601, 300, true}, {LoggerFamily::Micro, 602, 1800, false}},
         false},
        {"a dock of three MK4 that all slip",
         {{LoggerFamily::MK4, 611, 300, true},
          {LoggerFamily::MK4, 612, 300, true},
          {LoggerFamily::MK4, 613, 300, true}},
         true},
    };
    // Every time is the loggers' own, from their first request: when the download's thread set
    // out and when the test's poll saw the road end are no part of it. The slack is for the
    // download loop's requests, which go out one after another (a tenth of a second each); far
    // less than the recovery time that one logger waiting after another would add.
    constexpr Duration kSlack = std::chrono::seconds(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Road twin = roadOf(c.loggers, c.inDock, false);
        const Road road = roadOf(c.loggers, c.inDock, true);
        ASSERT_EQ(road.loggers.size(), c.loggers.size());
        ASSERT_EQ(twin.loggers.size(), c.loggers.size());
        const Duration longestTwin = twin.longestRead();
        for (const Logger& l : c.loggers) {
            const auto it = std::find_if(road.loggers.begin(), road.loggers.end(), [&l](const auto& entry) {
                return entry.first.find(std::to_string(l.serial)) != std::string::npos;
            });
            ASSERT_NE(it, road.loggers.end()) << l.serial;
            const std::string& serial = it->first;
            SCOPED_TRACE(serial);
            const Road::OfLogger& seen = it->second;
            const Road::OfLogger& clean = twin.loggers.at(serial);
            ASSERT_EQ(clean.state, DL_STATE_SUCCESSFUL);
            ASSERT_EQ(clean.streams, 1u);
            // Its road is its clean twin's.
            EXPECT_EQ(seen.state, DL_STATE_SUCCESSFUL);
            ASSERT_FALSE(seen.afterHeader.empty());
            ASSERT_EQ(seen.afterHeader.size(), clean.afterHeader.size());
            EXPECT_TRUE(seen.afterHeader == clean.afterHeader)
                << "the samples or status records differ from the clean twin's";
            // The twins' loggers were made at different times of the emulated clock, so their
            // recordings' dates differ by as much; everything else is the same.
            DatxHeader twinHeader = clean.header;
            twinHeader.startDateTime = seen.header.startDateTime;
            twinHeader.stopDateTime = seen.header.stopDateTime;
            testing_support::expectSameHeader(seen.header, twinHeader);
            EXPECT_EQ(seen.downloadedMark, clean.downloadedMark);
            EXPECT_EQ(seen.setupNumber, clean.setupNumber);
            const Duration took = seen.ended - seen.firstAsked;
            const Duration cleanTook = clean.ended - clean.firstAsked;
            if (!l.slips) {
                EXPECT_EQ(seen.streams, 1u);
                EXPECT_LE(took, cleanTook + kSlack)
                    << "read in " << seconds(took) << " s, its clean twin in " << seconds(cleanTook) << " s";
                continue;
            }
            // The first read slipped, the second and the third agree.
            EXPECT_EQ(seen.streams, 3u) << "not read again as often";
            // It was asked again no sooner than it takes requests again.
            ASSERT_EQ(seen.askedAgainAfter.size(), 2u) << "not read again";
            for (const Duration after : seen.askedAgainAfter) {
                EXPECT_GE(after, kMk4Recovery) << "asked again " << seconds(after) << " s after a read";
            }
            // Its own waits and reads, nothing more: three reads as long as the twin's one, and
            // the recovery before each but the first.
            EXPECT_LE(took, 3 * cleanTook + 2 * kMk4Recovery + kSlack)
                << "read in " << seconds(took) << " s, its clean twin in " << seconds(cleanTook) << " s";
        }
        // The loggers that wait do so side by side: the road takes two recovery times and two
        // more reads longer than its twin, however many wait.
        EXPECT_LE(road.span(), twin.span() + 2 * (kMk4Recovery + longestTwin) + kSlack)
            << "the loggers' road took " << seconds(road.span()) << " s, its clean twin's " << seconds(twin.span())
            << " s (to the download's end as polled, " << seconds(road.total) << " s against " << seconds(twin.total)
            << " s)";
    }
}

// A logger waiting to be read again is looked after as one that streams: pulled out, or its
// download cancelled, it is seen at once and logged as what happened, and it is not asked again.
TEST_F(SecondReadWait, AnUnplugOrACancelDuringTheWaitIsSeenAtOnce)
{
    enum class Event { Unplug, Cancel };
    struct Case {
        const char* name;
        Event event;
        bool inDock;
        int expectedState;
        const char* logged;
    };
    const Case cases[] = {
        {"unplugged", Event::Unplug, false, DL_STATE_FAILED, "unplugged while it waited to be read again"},
        {"unplugged from a dock", Event::Unplug, true, DL_STATE_FAILED, "unplugged while it waited to be read again"},
        {"cancelled", Event::Cancel, false, DL_STATE_CANCELLED, "download cancelled while it waited to be read again"},
    };
    // However the job's thread and the polls fall, what happened is seen within a second.
    constexpr Duration kSeenWithin = std::chrono::seconds(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Logger> toPlug{{LoggerFamily::MK4, 631, 300, true}};
        if (c.inDock)
            toPlug.push_back({LoggerFamily::Micro, 632, 300, false});
        plugAndConnect(toPlug, c.inDock);
        LoggerEmulator& logger = *loggers.front();
        const std::vector<AttachedDevice*> all = devices();
        const auto isOf = [&](const AttachedDevice* d) { return &loggerOf(*d) == &logger; };
        AttachedDevice& device = **std::find_if(all.begin(), all.end(), isOf);
        const std::string serial = device.getSerialNumber();
        const std::uint32_t stop = logger.memory()->stopSector();
        logger.faults().streamSlips = {kSlip};
        log::ScopedObserver observer;
        std::optional<platform::Clock::time_point> happened;
        // Once the first read has been sent and the wait has begun, the event.
        const auto during = [&] {
            const std::vector<LoggerEmulator::StreamTimes> streams = logger.streamTimes();
            if (happened || streams.empty() || !streams.front().allSent
                || clock.now() < *streams.front().allSent + std::chrono::seconds(2))
                return;
            happened = clock.now();
            if (c.event == Event::Unplug)
                bus.unplug(ports.front());
            else
                usbManager->getDownloadManager().cancelRequested = true;
        };
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll,
                           during));
        ASSERT_TRUE(happened) << "the wait was not reached";
        const Duration seenAfter = clock.now() - *happened;
        EXPECT_LE(seenAfter, kSeenWithin) << "seen " << seconds(seenAfter) << " s after it happened";
        EXPECT_EQ(logger.streamsStarted(), 1u) << "asked again";
        EXPECT_EQ(device.getDownloadState(), c.expectedState);
        EXPECT_TRUE(observer.contains("Device " + serial + ": " + c.logged)) << "the log does not say what happened";
        EXPECT_FALSE(observer.contains("could not be read again"));
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_FALSE(logger.state().downloadedMark);
        EXPECT_EQ(logger.memory()->stopSector(), stop);
        for (const AttachedDevice* neighbour : all) {
            if (!isOf(neighbour)) {
                EXPECT_EQ(neighbour->getDownloadState(), DL_STATE_SUCCESSFUL) << "the neighbour";
            }
        }
    }
}

// Whoever drives the road may go while a logger waits to be read again (the program quits):
// the job ends there within seconds, with no file written and the recording still on the
// logger, instead of waiting the wait out and reading the recording once more for nobody.
TEST_F(SecondReadWait, TheManagerGoingDuringTheWaitEndsTheDownloadThere)
{
    plugAndConnect({{LoggerFamily::MK4, 641, 300, true}}, false);
    LoggerEmulator& logger = *loggers.front();
    const std::uint32_t stop = logger.memory()->stopSector();
    const std::uint16_t setupBefore = logger.state().setupNumber;
    logger.faults().streamSlips = {kSlip};
    usbManager->startThread_DownloadAll();
    // Once the first read has been sent and the wait has begun.
    const auto deadline = clock.now() + std::chrono::minutes(2);
    const auto waiting = [&] {
        const std::vector<LoggerEmulator::StreamTimes> streams = logger.streamTimes();
        return !streams.empty() && streams.front().allSent
            && clock.now() >= *streams.front().allSent + std::chrono::seconds(2);
    };
    // Polled as the user interface polls it, which lets the job's thread take its part in the
    // clock before the test's sleeps move it on.
    while (!waiting() && clock.now() < deadline && !usbManager->checkThreadComplete_DownloadAll())
        clock.sleepFor(kPollPeriod);
    ASSERT_TRUE(waiting()) << "the wait was not reached";

    const auto before = clock.now();
    usbManager.reset();
    const Duration took = clock.now() - before;
    EXPECT_LE(took, std::chrono::seconds(5)) << "the manager took " << seconds(took) << " s to go";
    EXPECT_EQ(logger.streamsStarted(), 1u) << "read again";
    EXPECT_EQ(datxFiles(), 0u);
    EXPECT_FALSE(logger.state().downloadedMark);
    EXPECT_EQ(logger.memory()->stopSector(), stop);
    EXPECT_EQ(logger.state().setupNumber, setupBefore);
}

// The data time-out of a second read counts from its request, not from the wait before it: a
// logger that says nothing after it has been asked again fails 30 s after the request, and
// safe (no file, no downloaded mark, the recording still on the logger).
TEST_F(SecondReadWait, TimesOutThirtySecondsAfterTheSecondRequest)
{
    plugAndConnect({{LoggerFamily::MK4, 621, 300, true}}, false);
    LoggerEmulator& logger = *loggers.front();
    const std::uint32_t stop = logger.memory()->stopSector();
    logger.faults().streamSlips = {kSlip};
    // Silent from the second request on (a stream request begins by lowering DTR).
    bus.onCall(ftdi::emu::DriverCall::ClrDtr, 2, [&logger](ftdi::emu::EmulatedBus&) { logger.faults().silent = true; });
    log::ScopedObserver observer;
    const auto start = clock.now();
    ASSERT_TRUE(runJob(&KivUsbManager::startThread_DownloadAll, &KivUsbManager::checkThreadComplete_DownloadAll));
    const Duration took = clock.now() - start;
    EXPECT_TRUE(logger.faults().silent) << "the fault did not come into play";
    AttachedDevice& device = *devices().front();
    EXPECT_EQ(logger.streamsStarted(), 1u) << "the second request was answered";
    EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                           + ": data timeout during download, 30.0"));
    EXPECT_GE(took, kMk4Recovery + DownloadManager::kDataTimeout) << "failed after " << seconds(took) << " s";
    EXPECT_EQ(datxFiles(), 0u);
    EXPECT_FALSE(logger.state().downloadedMark);
    EXPECT_EQ(logger.memory()->stopSector(), stop);
}

}  // namespace
}  // namespace kiv
