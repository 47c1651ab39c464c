// The sector stream carries no checksum: one byte too many anywhere in it moves every later
// sector by a byte, and a byte lost in one place with another gained further on moves the
// sectors between while the length comes out right. A download counts only when its sectors
// hold together; otherwise it failed safe: no file, no downloaded mark, the recording still
// on the logger.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "emulation/emulator/LoggerFaults.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingParameters.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/TwinHeaders.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;

constexpr std::ptrdiff_t kFirstParameterByte = 8;

class DownloadStream : public testing_support::DeviceRoadFixture {
protected:
    // The download of `device` failed and left everything as it was: no file, no downloaded
    // mark, the recording still on the logger, and a warning naming the logger.
    void expectFailedSafe(AttachedDevice& device, LoggerEmulator& logger, std::uint32_t stopSector,
                          const log::ScopedObserver& observer)
    {
        EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
        EXPECT_EQ(datxFiles(), 0u);
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_FALSE(logger.state().downloadedMark);
        ASSERT_NE(logger.memory(), nullptr);
        EXPECT_EQ(logger.memory()->stopSector(), stopSector);
        EXPECT_FALSE(observer.contains(log::Level::INFO, "download successful"));
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + ": "));
    }

    // The same road as the clean twin's: the file holds the recording, the logger is marked.
    void expectLikeTheCleanTwin(AttachedDevice& device, LoggerEmulator& logger, const log::ScopedObserver& observer)
    {
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(datxFiles(), 1u);
        EXPECT_TRUE(logger.state().downloadedMark);
        EXPECT_TRUE(observer.contains(log::Level::INFO, "download successful"));
        EXPECT_FALSE(observer.contains(log::Level::WARNING, device.getSerialNumber()));
        expectFilesHoldTheRecordings();
    }
};

TEST_F(DownloadStream, AStreamOneByteOffFailsSafe)
{
    enum class Where { Nowhere, First, Middle, Last };
    struct Case {
        const char* name;
        LoggerFamily family;
        Where where;
    };
    const Case cases[] = {
        {"clean MK4", LoggerFamily::MK4, Where::Nowhere},
        {"clean Micro", LoggerFamily::Micro, Where::Nowhere},
        {"clean MK4Plus", LoggerFamily::MK4Plus, Where::Nowhere},
        {"MK4, ahead of the first sector", LoggerFamily::MK4, Where::First},
        {"MK4, in the middle", LoggerFamily::MK4, Where::Middle},
        {"MK4, ahead of the last sector", LoggerFamily::MK4, Where::Last},
        {"Micro, ahead of the first sector", LoggerFamily::Micro, Where::First},
        {"MK4Plus, in the middle", LoggerFamily::MK4Plus, Where::Middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        const std::uint32_t stop = logger.memory()->stopSector();
        ASSERT_GT(stop, 4u);
        const std::uint32_t sectors = stop + 1;
        const std::optional<std::uint32_t> before = c.where == Where::First ? std::optional<std::uint32_t>(0)
            : c.where == Where::Middle                                    ? std::optional<std::uint32_t>(sectors / 2)
            : c.where == Where::Last                                      ? std::optional<std::uint32_t>(sectors - 1)
                                                                          : std::nullopt;
        if (before)
            logger.faults().strayStreamByte = LoggerFaults::StrayStreamByte{*before, 0xA5};

        log::ScopedObserver observer;
        download();
        if (!before) {
            expectLikeTheCleanTwin(device, logger, observer);
            continue;
        }
        EXPECT_FALSE(logger.faults().strayStreamByte.has_value()) << "the fault did not come into play";
        expectFailedSafe(device, logger, stop, observer);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                               + ": the sectors do not hold together"));
    }
}

// Real recordings, downloaded on a clean line: their sectors hold together, so each is read
// once and kept, whatever the family, resolution and rate, however long the logger lay still
// and however the recording ended.
TEST_F(DownloadStream, EveryRealRecordingIsReadOnceAndKept)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        int firmware;
        std::uint8_t bits;
        std::uint8_t rateHz;
        bool extended = false;
        bool badStop = false;
        bool stoppedEarly = false;
        std::uint8_t unwrittenSectorByte = 0xFF;
        bool threeDaysStill = false;
    };
    const Case cases[] = {
        {"Micro, 8 bit, 10 Hz", LoggerFamily::Micro, 452, 8, 10},
        {"Micro, 10 bit, 100 Hz, bad stop", LoggerFamily::Micro, 452, 10, 100, false, true},
        {"MK4, 8 bit, 100 Hz, old firmware", LoggerFamily::MK4, 200, 8, 100},
        {"MK4, 10 bit, 50 Hz, stopped before its end", LoggerFamily::MK4, 626, 10, 50, false, false, true},
        {"MK4, 8 bit, 20 Hz, bad stop", LoggerFamily::MK4, 626, 8, 20, false, true},
        {"MK4Plus, 10 bit, 100 Hz, extended payload", LoggerFamily::MK4Plus, 950, 10, 100, true},
        {"MK4Plus, magnetometer interleaved, bad stop", LoggerFamily::MK4Plus, 960, 10, 20, true, true},
        {"MK4Plus, 8 bit, 25 Hz, stopped before its end", LoggerFamily::MK4Plus, 950, 8, 25, false, false, true},
        {"MK4, 10 bit, 20 Hz, zeros before the counter", LoggerFamily::MK4, 600, 10, 20, false, false, false, 0x00},
        {"Micro, 10 bit, 20 Hz, zeros before the counter, three days still", LoggerFamily::Micro, 452, 10, 20, false,
         false, false, 0x00, true},
        {"MK4, 8 bit, 100 Hz, three days still, bad stop", LoggerFamily::MK4, 626, 8, 100, false, true, false, 0xFF,
         true},
        {"MK4Plus, magnetometer interleaved, 8 bit, 40 Hz asked", LoggerFamily::MK4Plus, 960, 8, 40},
        {"MK4Plus, magnetometer interleaved, 10 bit, three days still", LoggerFamily::MK4Plus, 960, 10, 40, false,
         false, false, 0xFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        LoggerEmulator& logger = machine.addLogger(c.family, 501);
        logger.setFirmwareVersion(c.firmware);
        emulator::RecordingParameters params = logger.recordingParameters();
        params.bits = c.bits;
        params.rateHz = c.rateHz;
        params.extendedPayload = c.extended;
        logger.setRecordingParameters(params);
        RecordingSpec spec;
        spec.seed = 5;
        // An hour lying still between two walks: sectors of nothing but full runs.
        const std::uint32_t stillSeconds = c.threeDaysStill ? 3 * 86400 : 3600;
        spec.script.move(120, Posture::Standing).still(stillSeconds, Posture::LyingBack).move(60, Posture::Sitting);
        spec.badStop = c.badStop;
        spec.unwrittenSectorByte = c.unwrittenSectorByte;
        if (c.stoppedEarly) {
            spec.programmedSeconds = 2 * 86400;
            spec.stopReason = 2;
        }
        logger.loadRecording(spec);
        bus.plug(portOf(logger, 0x10));
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        const std::uint32_t streamsBefore = logger.streamsStarted();

        log::ScopedObserver observer;
        download();
        // (Firmware this old takes no downloaded mark: the mark is not looked at here.)
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(datxFiles(), 1u);
        EXPECT_FALSE(observer.contains(log::Level::WARNING, device.getSerialNumber()));
        expectFilesHoldTheRecordings();
        EXPECT_EQ(logger.streamsStarted(), streamsBefore + 1) << "read more than once";
        EXPECT_FALSE(observer.contains(log::Level::INFO, "reading the recording again"));
    }
}

// How both twins were set up, where it is not their family's default.
struct TwinSetup {
    std::optional<int> firmware;
    std::optional<std::uint8_t> bits;
    std::uint8_t unwrittenSectorByte = 0xFF;
    // Lying still for this long instead of walking, lying and sitting for 25 minutes.
    std::optional<std::uint32_t> stillSeconds;
    bool inDock = false;
    // Walking for this long instead.
    std::optional<std::uint32_t> movingSeconds{};
    std::optional<std::uint8_t> rateHz{};
};

using Slip = LoggerFaults::StreamSlip;
// Stands for the stream's last sector.
constexpr std::uint32_t kLast = 0xFFFFFFFF;
// A stray byte ahead of the first sector and the stream's last byte lost: every sector a byte
// late, the length right.
const Slip kLateThroughout{kLast, 255, 0, 0};

struct SlipCase {
    const char* name;
    LoggerFamily family;
    std::deque<Slip> slips;  // one per stream
    // Why the download fails, as its warning gives it after the logger's serial; none when the
    // road ends as its clean twin's.
    const char* failure = nullptr;
    TwinSetup setup{};
};

// Two loggers of one family holding the same recording, long enough for a slip to span a
// hundred sectors, the first on a line that slips inside the stream, the second on a clean one.
class ShiftedStream : public testing_support::DeviceRoadFixture {
protected:
    // The download polls its way through an MK4's wait before a second read: coarser polls get
    // there in less wall time, and are still far shorter than a sector on the line.
    ShiftedStream() { bus.setPollCost(std::chrono::microseconds(100)); }

    void plugTwins(LoggerFamily family, const TwinSetup& setup = {})
    {
        RecordingSpec spec;
        spec.seed = 11;
        if (setup.stillSeconds)
            spec.script.still(*setup.stillSeconds, Posture::LyingBack);
        else if (setup.movingSeconds)
            spec.script.move(*setup.movingSeconds, Posture::Standing);
        else
            spec.script.move(600, Posture::Standing).still(600, Posture::LyingBack).move(300, Posture::Sitting);
        spec.unwrittenSectorByte = setup.unwrittenSectorByte;
        plugTwinsHolding(spec, family, 401, [&setup](LoggerEmulator& logger) {
            if (setup.firmware)
                logger.setFirmwareVersion(*setup.firmware);
            emulator::RecordingParameters params = logger.recordingParameters();
            params.bits = setup.bits.value_or(params.bits);
            params.rateHz = setup.rateHz.value_or(params.rateHz);
            logger.setRecordingParameters(params);
        }, setup.inDock);
    }

    // The first twin's stream slips as the case says; its road ends as the clean twin's, or its
    // download fails safe from the sector the case names.
    void expectSlipRoad(const SlipCase& c)
    {
        SCOPED_TRACE(c.name);
        startOver();
        plugTwins(c.family, c.setup);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        const std::uint32_t stop = faulty.memory()->stopSector();
        if (!c.setup.stillSeconds && !c.setup.movingSeconds) {
            ASSERT_GT(stop, 200u);
        }
        const std::uint16_t setupBefore = faulty.state().setupNumber;
        faulty.faults().streamSlips = c.slips;
        for (Slip& slip : faulty.faults().streamSlips)
            slip.lostIn = slip.lostIn == kLast ? stop : slip.lostIn;

        log::ScopedObserver observer;
        download();
        EXPECT_TRUE(faulty.faults().streamSlips.empty()) << "a slip did not come into play";
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        // The clean twin's road reads its recording once.
        EXPECT_EQ(clean.streamsStarted(), 1u);
        const std::string warning = "Device " + device.getSerialNumber() + ": the sectors do not hold together";
        if (c.failure) {
            EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
            EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
            EXPECT_EQ(datxFiles(), 1u) << "only the clean twin's file";
            EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + ": " + c.failure))
                << warningsOf(observer);
            EXPECT_FALSE(faulty.state().downloadedMark);
            // The logger keeps its recording; the road programs only loggers whose download
            // succeeded (the tool's road test follows it there).
            EXPECT_EQ(faulty.state().setupNumber, setupBefore);
            EXPECT_NE(faulty.memory(), nullptr);
            if (faulty.memory()) {
                EXPECT_EQ(faulty.memory()->stopSector(), stop);
            }
            return;
        }
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        const std::vector<std::uint8_t> file = fileOf(device);
        const std::vector<std::uint8_t> twinFile = fileOf(twin);
        ASSERT_GT(file.size(), static_cast<std::size_t>(testing_support::kHeaderBlockBytes));
        ASSERT_EQ(file.size(), twinFile.size());
        EXPECT_TRUE(std::equal(file.begin() + testing_support::kHeaderBlockBytes, file.end(),
                               twinFile.begin() + testing_support::kHeaderBlockBytes))
            << "the samples or status records differ from the clean twin's";
        testing_support::expectSameHeader(headerOfFile(device), headerOfFile(twin));
        EXPECT_FALSE(observer.contains(log::Level::WARNING, warning));
        program("SAME");
        EXPECT_EQ(faulty.state().downloadedMark, clean.state().downloadedMark);
        EXPECT_EQ(faulty.state().setupNumber, clean.state().setupNumber);
        EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        EXPECT_TRUE(std::equal(faulty.state().parameters.begin() + kFirstParameterByte, faulty.state().parameters.end(),
                               clean.state().parameters.begin() + kFirstParameterByte));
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

    std::vector<std::uint8_t> fileOf(AttachedDevice& device)
    {
        const std::vector<std::string> names = device.getRecordingInfo().getDownloadedFilePaths();
        if (names.size() != 1)
            return {};
        return testing_support::fileBytes(out.path() / (names.front() + ".datx"));
    }
};

// One byte lost in one sector and one gained further on: the stream's length comes out right
// while the sectors between are a byte off. The download keeps a first read only when its
// sectors hold together; read again, it keeps what two reads agree on, or fails safe.
TEST_F(ShiftedStream, IsKeptOnlyWhenItsSectorsHoldTogether)
{
    // 10-bit sectors whose bytes 248-251 the logger leaves zero: a byte late, the counter
    // reads its top two bytes, a 256th of its value, which never goes back nor runs ahead but
    // falls behind the samples before it.
    // (The MK4 firmware is one that keeps no temperature in bytes 250-251.)
    const TwinSetup zeroMK4{600, 10, 0x00, std::nullopt, false};
    const TwinSetup zeroMicro{std::nullopt, 10, 0x00, std::nullopt, false};
    const SlipCase cases[] = {
        {"MK4, sectors 50-150 a byte early", LoggerFamily::MK4, {Slip{50, 100, 150, 100}}},
        {"MK4, the first byte of a sector lost", LoggerFamily::MK4, {Slip{50, 0, 150, 0}}},
        {"MK4, a counter byte lost", LoggerFamily::MK4, {Slip{50, 253, 150, 7}}},
        {"MK4, the battery byte lost, a byte gained two sectors on", LoggerFamily::MK4, {Slip{50, 255, 52, 0}}},
        {"MK4, from the first sector on", LoggerFamily::MK4, {Slip{0, 3, 100, 3}}},
        {"MK4, sectors 50-150 a byte late", LoggerFamily::MK4, {Slip{150, 100, 50, 100}}},
        {"MK4, a byte gained ahead of the counter", LoggerFamily::MK4, {Slip{120, 40, 60, 252}}},
        // Read again, a sector is kept only where two reads agree on it: a third read tells which
        // of two that differ is the logger's, where that is either of them.
        {"MK4, slipping again on the second read", LoggerFamily::MK4, {Slip{50, 100, 150, 100}, Slip{70, 9, 90, 9}},
         "the sectors do not hold together from sector 50 on, and no two of three reads agree on sector 70"},
        {"MK4, late on the first read, early on the second", LoggerFamily::MK4,
         {Slip{150, 100, 50, 100}, Slip{50, 100, 150, 100}},
         "the sectors do not hold together from sector 50 on, and no two of three reads agree on sector 50"},
        {"Micro, sectors 50-150 a byte early", LoggerFamily::Micro, {Slip{50, 100, 150, 100}}},
        {"Micro, slipping again on the second read, elsewhere", LoggerFamily::Micro,
         {Slip{50, 100, 150, 100}, Slip{3, 0, 4, 0}}},
        {"MK4Plus, sectors 50-150 a byte early", LoggerFamily::MK4Plus, {Slip{50, 100, 150, 100}}},
        {"MK4Plus, slipping again on the second read", LoggerFamily::MK4Plus,
         {Slip{80, 251, 81, 251}, Slip{80, 100, 200, 100}},
         "the sectors do not hold together from sector 80 on, and no two of three reads agree on sector 80"},
        {"MK4, late throughout, erased bytes before the counter", LoggerFamily::MK4, {kLateThroughout}, nullptr,
         TwinSetup{600, 10, 0xFF, std::nullopt, false}},
        {"MK4, late throughout, zeros before the counter", LoggerFamily::MK4, {kLateThroughout}, nullptr, zeroMK4},
        {"Micro, late throughout, zeros before the counter", LoggerFamily::Micro, {kLateThroughout}, nullptr,
         zeroMicro},
        {"MK4, late throughout, zeros before the counter, slipping again on the second read", LoggerFamily::MK4,
         {kLateThroughout, Slip{70, 9, 90, 9}},
         "the sectors do not hold together from sector 1 on, and no two of three reads agree on sector 70", zeroMK4},
        {"Micro, late throughout, zeros before the counter, late again on the second read", LoggerFamily::Micro,
         {kLateThroughout, Slip{50, 100, 150, 100}},
         "the sectors do not hold together from sector 1 on, and no two of three reads agree on sector 50", zeroMicro},
        // Where the counters are still below 256, a byte late reads them as zero, which only the
        // samples before them tell is short. A third read tells which of two reads that differ to
        // keep, or that none is.
        {"MK4, zeros before the counter, a byte late across the first counters on the second read", LoggerFamily::MK4,
         {Slip{4, 202, 3, 61}, Slip{2, 145, 1, 113}}, nullptr, zeroMK4},
        {"MK4, zeros before the counter, a byte late across the first counter on the second read", LoggerFamily::MK4,
         {Slip{4, 202, 3, 61}, Slip{1, 5, 0, 10}}, nullptr, zeroMK4},
        {"MK4, zeros before the counter, the second and the third read late across the first counters",
         LoggerFamily::MK4, {Slip{4, 202, 3, 61}, Slip{2, 145, 1, 113}, Slip{2, 100, 0, 100}},
         "the sectors do not hold together from sector 3 on, and no two of three reads agree on sector 1", zeroMK4},
        // Three reads that each slip elsewhere, in 30 sectors: the first out of line at sector 5,
        // the second and the third each holding together with a hundred bytes of one sector a
        // byte early. Every sector two reads agree on is the logger's; the rest is nobody's.
        {"MK4, 1.5 min, the first read out of line from sector 5 to 7, the second slipping inside sector 2, the "
         "third inside sector 10",
         LoggerFamily::MK4, {Slip{5, 100, 7, 100}, Slip{2, 20, 2, 120}, Slip{10, 30, 10, 130}}, nullptr,
         TwinSetup{600, 10, 0x00, std::nullopt, false, 93}},
        {"MK4, 1.5 min, the first read out of line from sector 5 to its end, the second slipping inside sector 2, "
         "the third inside sector 10",
         LoggerFamily::MK4, {Slip{kLast, 255, 5, 100}, Slip{2, 20, 2, 120}, Slip{10, 30, 10, 130}},
         "the sectors do not hold together from sector 5 on, and no two of three reads agree on sector 10",
         TwinSetup{600, 10, 0x00, std::nullopt, false, 93}},
        // The first read late throughout, its counters all below 256 and read as 0; the second
        // late from inside sector 1 to inside sector 2, where sector 1's counter reads 0 for 1.
        // Neither is the logger's in sector 1, and only the third is.
        {"Micro 430, 10 bit, 10 Hz, 40 s, in a dock, late throughout on the first read, late from inside sector 1 "
         "on the second",
         LoggerFamily::Micro, {kLateThroughout, Slip{2, 10, 1, 244}},
         "the sectors do not hold together from sector 1 on, and no two of three reads agree on sector 1",
         TwinSetup{430, 10, 0x00, std::nullopt, true, 40, 10}},
        // The first counters of a 10-bit recording at 20 Hz are 0, 1, 2, 3: a byte late from
        // inside sector 1, sector 1's counter reads 0 where the logger wrote 1, and sector 2's
        // is back in step.
        {"Micro 445, 10 bit, 1.3 min, zeros before the counter, a byte late from inside sector 1 to inside sector 2",
         LoggerFamily::Micro, {Slip{2, 163, 1, 54}}, nullptr, TwinSetup{445, 10, 0x00, std::nullopt, false, 78}},
    };
    for (const SlipCase& c : cases)
        expectSlipRoad(c);
}

// A logger that lay still holds few sectors, each of nothing but full runs. A stream a byte
// late reads a run's count from the byte before it and the counter a 256th of its value: the
// samples it decodes to are as few as that counter says. It is kept only when what it came to
// agrees with what the logger says of its recording.
TEST_F(ShiftedStream, AStillRecordingLateThroughoutIsNeverKept)
{
    constexpr std::uint32_t kTwoHours = 2 * 3600;
    constexpr std::uint32_t kTwelveHours = 12 * 3600;
    const SlipCase cases[] = {
        {"MK4, 10 bit, 12 h still, zeros before the counter", LoggerFamily::MK4, {kLateThroughout}, nullptr,
         TwinSetup{600, 10, 0x00, kTwelveHours, false}},
        {"Micro, 10 bit, 12 h still, zeros before the counter", LoggerFamily::Micro, {kLateThroughout}, nullptr,
         TwinSetup{std::nullopt, 10, 0x00, kTwelveHours, false}},
        {"MK4, 10 bit, 2 h still, zeros before the counter", LoggerFamily::MK4, {kLateThroughout}, nullptr,
         TwinSetup{600, 10, 0x00, kTwoHours, false}},
        {"Micro, 10 bit, 2 h still, zeros before the counter, in a dock", LoggerFamily::Micro, {kLateThroughout},
         nullptr, TwinSetup{std::nullopt, 10, 0x00, kTwoHours, true}},
        {"MK4, 10 bit, 12 h still, erased bytes before the counter", LoggerFamily::MK4, {kLateThroughout},
         nullptr, TwinSetup{600, 10, 0xFF, kTwelveHours, false}},
    };
    for (const SlipCase& c : cases)
        expectSlipRoad(c);
}

}  // namespace
}  // namespace kiv
