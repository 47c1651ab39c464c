// The LED-flash counter that closes every sector runs on with the samples, one flash per 64:
// the download holds its sectors together by it. Every recording an emulated logger makes
// must hold together; a stream that slipped by a byte must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/AttachedDeviceList_MK4Plusses.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/AttachedDeviceList_Micros.h"
#include "connect/DataSources/AttachedDeviceList_mK3s.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using emulator::Posture;
using emulator::SignalScript;
using Sector = std::array<std::uint8_t, RecordingInfo::kSectorBytes>;
using FlashBasis = emulator::LoggerVariant::FlashBasis;

// A Micro whose 8-bit recording has just begun to download, for sectors made by hand.
std::unique_ptr<AttachedDevice> eightBitMicroDownloading()
{
    std::unique_ptr<AttachedDevice> device = AttachedDeviceList_Micros().createDevice();
    RecordingInfo& info = device->getRecordingInfo();
    info.setup(device->getHeader());
    info.getHeader(0).bitResolution = 8;
    info.startDownload(0);
    return device;
}

std::unique_ptr<AttachedDeviceList> listOf(LoggerFamily family)
{
    switch (family) {
    case LoggerFamily::Micro:
        return std::make_unique<AttachedDeviceList_Micros>();
    case LoggerFamily::MK4:
        return std::make_unique<AttachedDeviceList_MK4s>();
    case LoggerFamily::mK3:
        return std::make_unique<AttachedDeviceList_mK3s>();
    default:
        return std::make_unique<AttachedDeviceList_MK4Plusses>();
    }
}

enum class Script { MovementAndRest, LongStill, DayLike, Brief, Moment };

SignalScript scriptOf(Script script)
{
    SignalScript s;
    switch (script) {
    case Script::MovementAndRest:
        s.move(120, Posture::Standing).still(90, Posture::LyingBack).move(60, Posture::Sitting);
        break;
    case Script::LongStill:
        // Hours without a move: sectors of nothing but full runs.
        s.move(20, Posture::Standing).still(3 * 3600, Posture::LyingBack).move(20, Posture::Sitting);
        break;
    case Script::DayLike:
        s = SignalScript::dayLike(5, 6 * 3600);
        break;
    case Script::Brief:
        // A minute and a bit of walking: a few dozen sectors, whose first counters are 0, 1, 2.
        s.move(78, Posture::Standing);
        break;
    case Script::Moment:
        // A few seconds of walking: a handful of sectors, a flash or two.
        s.move(8, Posture::Standing);
        break;
    }
    return s;
}

struct Recording {
    LoggerFamily family;
    int firmware;
    std::uint8_t bits;
    std::uint8_t rateHz;
    bool extended;
    Script script;
    // What the bytes between the samples and the counter that no sensor value takes read as.
    std::uint8_t spare = 0xFF;
    // What a logger whose samples come at a rate of their own counts its flashes by.
    FlashBasis flashBasis = FlashBasis::RateByte;
};

// An emulated logger's recording, and a device of its family ready to take its sectors.
class EmulatedRecording {
public:
    explicit EmulatedRecording(const Recording& r)
        : logger_(emulator::LoggerEmulator::create(r.family, 4321, 2)), device_(listOf(r.family)->createDevice())
    {
        logger_->setFirmwareVersion(r.firmware);
        emulator::RecordingParameters params = logger_->recordingParameters();
        params.bits = r.bits;
        params.rateHz = r.rateHz;
        params.extendedPayload = r.extended;
        logger_->setRecordingParameters(params);
        logger_->variant().flashBasis = r.flashBasis;
        emulator::RecordingSpec spec;
        spec.script = scriptOf(r.script);
        spec.unwrittenSectorByte = r.spare;
        memory_ = &logger_->loadRecording(spec);
        device_->updateHeader([&](DatxHeader& header) {
            header.firmwareVersion = r.firmware;
            header.extendedPayload = r.extended;
        });
        info().setup(device_->getHeader());
        info().getHeader(0).bitResolution = r.bits;
        info().getHeader(0).sampleRate = r.rateHz;
        info().startDownload(0);
    }

    RecordingInfo& info() { return device_->getRecordingInfo(); }
    const emulator::RecordingMemory& memory() const { return *memory_; }

    // What the logger tells of its recording, as the recording-information replies leave it in
    // the header: its stop sector, its flash count, its start and its stop (from the flash count
    // when the recording was bad-stopped).
    void tellAccounts(bool badStop)
    {
        DatxHeader& header = info().getHeader(0);
        header.stopSector = memory_->stopSector();
        header.ledFlashCount = memory_->ledFlashCount();
        header.startDateTime = DateTime(2026, 3, 2, 9, 15, 0);
        if (badStop) {
            header.setStopTimeFromLedFlashes();
            return;
        }
        header.stopDateTime = header.startDateTime;
        header.stopDateTime.addSeconds(memory_->durationSeconds());
        header.updateSampleCount();
    }

    // The bytes of the whole stream, as the logger sends them.
    std::vector<std::uint8_t> stream() const
    {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t n = 0; n <= memory_->stopSector(); ++n) {
            const auto sector = memory_->sector(n);
            bytes.insert(bytes.end(), sector.begin(), sector.end());
        }
        return bytes;
    }

    // The stream the download asks for: the recording's sectors and the one after its stop
    // sector, as the logger sends them.
    std::vector<std::uint8_t> streamWithTheSectorAfter() const
    {
        std::vector<std::uint8_t> bytes = stream();
        const auto after = memory_->sector(memory_->stopSector() + 1);
        bytes.insert(bytes.end(), after.begin(), after.end());
        return bytes;
    }

    // Stores `bytes` sector by sector, as the download takes them.
    void store(const std::vector<std::uint8_t>& bytes)
    {
        for (std::size_t at = 0; at + RecordingInfo::kSectorBytes <= bytes.size(); at += RecordingInfo::kSectorBytes)
            info().storeSector(0, RecordingInfo::Sector(bytes.data() + at, RecordingInfo::kSectorBytes));
    }

    // Stores `bytes` as the download takes a stream that ends with the sector after the stop
    // sector: the sectors before it as the recording's.
    void storeWithTheSectorAfter(const std::vector<std::uint8_t>& bytes)
    {
        ASSERT_GE(bytes.size(), RecordingInfo::kSectorBytes);
        const std::size_t own = bytes.size() - RecordingInfo::kSectorBytes;
        store(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(own)));
        info().storeSectorPastTheStop(0, RecordingInfo::Sector(bytes.data() + own, RecordingInfo::kSectorBytes));
    }

private:
    std::unique_ptr<emulator::LoggerEmulator> logger_;
    std::unique_ptr<AttachedDevice> device_;
    const emulator::RecordingMemory* memory_ = nullptr;
};

const Recording kRecordings[] = {
    {LoggerFamily::Micro, 452, 8, 20, false, Script::DayLike},
    {LoggerFamily::Micro, 452, 10, 100, false, Script::LongStill},
    {LoggerFamily::Micro, 200, 8, 10, false, Script::LongStill},  // runs stand for one more sample
    {LoggerFamily::Micro, 452, 8, 10, false, Script::MovementAndRest},
    {LoggerFamily::MK4, 600, 8, 10, false, Script::DayLike},
    {LoggerFamily::MK4, 626, 10, 50, false, Script::LongStill},
    {LoggerFamily::MK4, 200, 8, 100, false, Script::LongStill},
    {LoggerFamily::MK4, 626, 10, 100, false, Script::MovementAndRest},
    {LoggerFamily::MK4Plus, 950, 8, 25, false, Script::DayLike},
    {LoggerFamily::MK4Plus, 950, 10, 100, true, Script::LongStill},
    {LoggerFamily::MK4Plus, 940, 10, 10, true, Script::MovementAndRest},
    {LoggerFamily::MK4Plus, 960, 10, 20, true, Script::DayLike},  // magnetometer interleaved
    {LoggerFamily::MK4Plus, 960, 8, 20, false, Script::LongStill},
    {LoggerFamily::MK4Plus, 960, 10, 20, false, Script::MovementAndRest},
    {LoggerFamily::mK3, 310, 8, 20, false, Script::LongStill},
    {LoggerFamily::Micro, 445, 10, 20, false, Script::Brief, 0x00},
    {LoggerFamily::MK4, 600, 8, 10, false, Script::Brief, 0x00},
    {LoggerFamily::MK4, 200, 10, 50, false, Script::MovementAndRest, 0x00},  // 4-byte runs count as written
    {LoggerFamily::MK4Plus, 960, 8, 20, false, Script::MovementAndRest},
    {LoggerFamily::MK4Plus, 960, 10, 20, false, Script::Brief, 0x00},
    // 8-bit samples that end at 240, sensor values behind them.
    {LoggerFamily::MK4Plus, 960, 8, 20, true, Script::LongStill, 0x00},
    {LoggerFamily::MK4Plus, 950, 8, 25, true, Script::DayLike},
    // Its magnetometer interleaved, asked for a rate other than its samples' own: its flashes
    // count periods of that rate, or its samples.
    {LoggerFamily::MK4Plus, 960, 8, 40, false, Script::MovementAndRest},
    {LoggerFamily::MK4Plus, 960, 8, 40, false, Script::MovementAndRest, 0xFF, FlashBasis::Samples},
    {LoggerFamily::MK4Plus, 960, 10, 10, false, Script::LongStill, 0xFF, FlashBasis::Samples},
    {LoggerFamily::MK4Plus, 960, 8, 40, true, Script::DayLike, 0x00, FlashBasis::Samples},
};

TEST(SectorCounters, EveryRecordingTheLoggersMakeHoldsTogether)
{
    for (const Recording& r : kRecordings) {
        SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(r.family) << ", firmware " << r.firmware
                                        << ", " << int(r.bits) << " bit, " << int(r.rateHz) << " Hz, script "
                                        << static_cast<int>(r.script) << (r.extended ? ", extended" : ""));
        EmulatedRecording recording(r);
        recording.store(recording.stream());
        const std::uint32_t stop = recording.memory().stopSector();
        ASSERT_EQ(recording.info().getRecording(0).getSensorData().ledFlashCounter.size(), stop + 1);
        EXPECT_EQ(recording.info().firstSectorOutOfLine(0), std::nullopt);
        // The counters did run: the rule had something to hold.
        EXPECT_GT(recording.memory().sensors(stop).ledFlashCounter, 0u);
    }
}

// What the logger says of each of its recordings agrees with the stream it sends: the last
// counter is its flash count, the samples decode to as many flashes, its times at its rate make
// as many samples, and the sector after its stop sector was never written; a bad-stopped one's
// stop comes from its flash count.
TEST(SectorCounters, EveryRecordingTheLoggersMakeAgreesWithWhatTheyTellOfIt)
{
    for (const Recording& r : kRecordings) {
        for (bool badStop : {false, true}) {
            SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(r.family) << ", firmware "
                                            << r.firmware << ", " << int(r.bits) << " bit, " << int(r.rateHz)
                                            << " Hz, script " << static_cast<int>(r.script)
                                            << (r.extended ? ", extended" : "") << (badStop ? ", bad stop" : ""));
            EmulatedRecording recording(r);
            recording.tellAccounts(badStop);
            ASSERT_EQ(recording.info().sectorPastTheStop(0), recording.memory().stopSector() + 1);
            recording.storeWithTheSectorAfter(recording.streamWithTheSectorAfter());
            const std::optional<RecordingInfo::Disagreement> disagreement = recording.info().accountsDisagree(0);
            EXPECT_FALSE(disagreement) << disagreement->accounts;
        }
    }
}

// A bad-stopped recording is timed by its flash count. An MK4Plus that interleaves its
// magnetometer takes its samples at 20 Hz whatever its rate byte says, and may count its flashes by
// them or by periods of that byte: its stream tells which once it holds flashes enough for the two
// to differ, and the stop then falls where its samples end. A stream too short to tell keeps the
// stop its flashes make at the rate byte.
TEST(SectorCounters, ABadStopIsTimedByWhatItsCountersCount)
{
    struct Case {
        Recording recording;
        bool tells = true;
    };
    const Case cases[] = {
        // 8-bit, its samples' groups and the magnetometer's counted alike: lying still, the runs
        // hold many samples to a group; moving, one.
        {{LoggerFamily::MK4Plus, 960, 8, 40, false, Script::LongStill, 0xFF, FlashBasis::Samples}},
        {{LoggerFamily::MK4Plus, 960, 8, 40, false, Script::LongStill}},
        {{LoggerFamily::MK4Plus, 960, 8, 40, false, Script::MovementAndRest, 0xFF, FlashBasis::Samples}},
        {{LoggerFamily::MK4Plus, 960, 8, 40, false, Script::MovementAndRest}},
        {{LoggerFamily::MK4Plus, 960, 8, 25, true, Script::Brief, 0x00, FlashBasis::Samples}},
        {{LoggerFamily::MK4Plus, 960, 10, 10, false, Script::DayLike, 0xFF, FlashBasis::Samples}},
        {{LoggerFamily::MK4Plus, 960, 10, 10, false, Script::DayLike}},
        {{LoggerFamily::MK4Plus, 960, 10, 40, true, Script::MovementAndRest, 0x00, FlashBasis::Samples}},
        {{LoggerFamily::MK4Plus, 960, 10, 40, false, Script::Moment, 0xFF, FlashBasis::Samples}, false},
        {{LoggerFamily::MK4Plus, 960, 10, 40, false, Script::Moment}, false},
    };
    for (const Case& c : cases) {
        const Recording& r = c.recording;
        const bool bySamples = r.flashBasis == FlashBasis::Samples;
        SCOPED_TRACE(testing::Message() << int(r.bits) << " bit, " << int(r.rateHz) << " Hz, script "
                                        << static_cast<int>(r.script) << (r.extended ? ", extended" : "")
                                        << (bySamples ? ", flashes counted by its samples" : ""));
        EmulatedRecording recording(r);
        recording.tellAccounts(true);
        const int byRateByte = recording.info().getRecordingDurationSeconds(0);
        recording.store(recording.stream());
        ASSERT_EQ(recording.info().firstSectorOutOfLine(0), std::nullopt);
        recording.info().dateDerivedStopByTheStream(0);
        if (!c.tells) {
            EXPECT_EQ(recording.info().getRecordingDurationSeconds(0), byRateByte);
            continue;
        }
        // The samples after the last whole flash are not counted, and the stop falls on a whole
        // second.
        const double flashHz = bySamples ? DatxHeader::kMagnetometerSampleRate : r.rateHz;
        EXPECT_NEAR(recording.info().getRecordingDurationSeconds(0), recording.memory().durationSeconds(),
                    std::ceil(64 / flashHz) + 1);
    }
}

// One account told otherwise than the logger's stream says: the stop sector (the stream then
// ends early, or runs on into memory never written), the flash count, the rate or a time. Each
// is named; only a stream at odds with the replies may come out otherwise on a second read.
// The stream is the one the download asks for, which ends with the sector after the stop sector.
TEST(SectorCounters, AnAccountThatDisagreesIsNamed)
{
    const Recording moving{LoggerFamily::MK4, 626, 10, 20, false, Script::MovementAndRest};
    struct Case {
        const char* name;
        std::function<void(EmulatedRecording&, std::vector<std::uint8_t>&)> tell;
        std::optional<bool> streamInDoubt;  // none: the accounts agree
        const char* named = "";
    };
    constexpr std::size_t kSector = RecordingInfo::kSectorBytes;
    const Case cases[] = {
        {"as the logger tells it", [](EmulatedRecording&, std::vector<std::uint8_t>&) {}, std::nullopt},
        // The sector after it was written too, which the account names.
        {"a stop sector too small: the stream ends early",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>& bytes) {
             rec.info().getHeader(0).stopSector = 5;
             bytes.resize(7 * kSector);
         },
         true, "its sector 6 after its stop sector 5 was written"},
        // A sector of these samples makes the LED flash once, which the counters' slack allows:
        // memory written after the stop sector says nothing of its own, since an older recording
        // may lie there.
        {"a stop sector one short: the sector after it is the recording's last",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>& bytes) {
             rec.info().getHeader(0).stopSector -= 1;
             bytes.resize(bytes.size() - kSector);
         },
         std::nullopt},
        // A bad-stopped logger's flash count and stop time come from the sector it names last.
        {"a bad-stopped stop sector one short",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>& bytes) {
             DatxHeader& header = rec.info().getHeader(0);
             header.stopSector -= 1;
             header.ledFlashCount = rec.memory().sensors(header.stopSector).ledFlashCounter;
             header.setStopTimeFromLedFlashes();
             bytes.resize(bytes.size() - kSector);
         },
         std::nullopt},
        {"one byte of the sector after the stop sector written",
         [](EmulatedRecording&, std::vector<std::uint8_t>& bytes) { bytes[bytes.size() - 100] = 0x5A; },
         std::nullopt},
        {"a stop sector too large: the stream runs into erased memory",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>& bytes) {
             rec.info().getHeader(0).stopSector += 2;
             bytes.resize(bytes.size() + 2 * kSector, 0xFF);
         },
         false, "was never written"},
        {"a flash count two behind the last counter",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) { rec.info().getHeader(0).ledFlashCount -= 2; },
         std::nullopt},
        {"a flash count three behind the last counter",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) { rec.info().getHeader(0).ledFlashCount -= 3; },
         true, "LED-flash count"},
        {"a flash count a byte's worth ahead",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) { rec.info().getHeader(0).ledFlashCount += 256; },
         true, "LED-flash count"},
        {"twice the rate",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) {
             DatxHeader& header = rec.info().getHeader(0);
             header.sampleRate *= 2;
             header.updateSampleCount();
         },
         false, "start and stop times"},
        {"a stop time ten minutes late",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) {
             DatxHeader& header = rec.info().getHeader(0);
             header.stopDateTime.addSeconds(600);
             header.updateSampleCount();
         },
         false, "start and stop times"},
        {"a stop time a second late",
         [](EmulatedRecording& rec, std::vector<std::uint8_t>&) {
             DatxHeader& header = rec.info().getHeader(0);
             header.stopDateTime.addSeconds(1);
             header.updateSampleCount();
         },
         std::nullopt},
        {"a stream whose counters read a 256th of their value",
         [](EmulatedRecording&, std::vector<std::uint8_t>& bytes) {
             for (std::size_t at = 0; at < bytes.size(); at += kSector) {
                 bytes[at + 254] = bytes[at + 253];
                 bytes[at + 253] = bytes[at + 252];
                 bytes[at + 252] = 0;
             }
         },
         true, "stream's last counter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedRecording recording(moving);
        recording.tellAccounts(false);
        ASSERT_EQ(recording.memory().stopSector(), 58u);
        std::vector<std::uint8_t> bytes = recording.streamWithTheSectorAfter();
        c.tell(recording, bytes);
        recording.storeWithTheSectorAfter(bytes);
        const std::optional<RecordingInfo::Disagreement> disagreement = recording.info().accountsDisagree(0);
        ASSERT_EQ(disagreement.has_value(), c.streamInDoubt.has_value())
            << (disagreement ? disagreement->accounts : std::string("they agree"));
        if (!disagreement)
            continue;
        EXPECT_EQ(disagreement->streamInDoubt, *c.streamInDoubt);
        EXPECT_NE(disagreement->accounts.find(c.named), std::string::npos) << disagreement->accounts;
    }
}

// A byte lost in sector 2 and one gained in sector 6 of the same recordings: the sector that
// took the shifted counter bytes is out of line, whatever the format.
TEST(SectorCounters, AStreamShiftedInsideIsOutOfLineWhereTheShiftBegins)
{
    struct Shift {
        std::size_t lostAt;
        std::uint32_t outOfLine;
    };
    // Lost in the samples or the counter: sector 2's counter bytes come from the bytes after
    // it. The battery byte lost: sector 2 is whole but for it, sector 3 is the first off.
    const Shift shifts[] = {{0, 2}, {100, 2}, {239, 2}, {251, 2}, {252, 2}, {253, 2}, {254, 2}, {255, 3}};
    constexpr std::uint32_t kLostIn = 2;
    constexpr std::uint32_t kGainedIn = 6;
    constexpr std::size_t kGainedAt = 128;
    for (const Recording& r : kRecordings) {
        if (r.script != Script::MovementAndRest)
            continue;
        for (const Shift& shift : shifts) {
            SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(r.family) << ", firmware "
                                            << r.firmware << ", " << int(r.bits) << " bit, byte " << shift.lostAt
                                            << " lost");
            EmulatedRecording recording(r);
            std::vector<std::uint8_t> bytes = recording.stream();
            bytes.insert(bytes.begin() + kGainedIn * RecordingInfo::kSectorBytes + kGainedAt, 0x5A);
            bytes.erase(bytes.begin() + kLostIn * RecordingInfo::kSectorBytes + static_cast<std::ptrdiff_t>(shift.lostAt));
            recording.store(bytes);
            EXPECT_EQ(recording.info().firstSectorOutOfLine(0), shift.outOfLine);
        }
    }
}

// The stream of `bytes` as it reaches the host when `slip` befalls it: one byte lost, one gained.
std::vector<std::uint8_t> slipped(const std::vector<std::uint8_t>& bytes,
                                  const emulator::LoggerFaults::StreamSlip& slip)
{
    const std::size_t lost = slip.lostIn * RecordingInfo::kSectorBytes + slip.lostAt;
    const std::size_t gained = slip.gainedIn * RecordingInfo::kSectorBytes + slip.gainedAt;
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (std::size_t p = 0; p < bytes.size(); ++p) {
        if (p == gained)
            out.push_back(slip.value);
        if (p != lost)
            out.push_back(bytes[p]);
    }
    return out;
}

// The logger's counter is the flashes of the samples it has written since the recording began,
// one every 64: a sector of N samples moves it by about N / 64, and the samples of the stream
// up to a sector say how far it has come at the least. A counter below that fell behind
// samples the logger cannot have written without flashing: the sector is out of line. In a
// 10-bit sector whose bytes before the counter are zero, a byte late reads the counter's top
// two bytes: 0 for every counter below 256, where sector 1's is already 1 and sector 2's 2.
TEST(SectorCounters, ACounterBehindTheSamplesSinceTheRecordingBeganIsOutOfLine)
{
    using Slip = emulator::LoggerFaults::StreamSlip;
    const Recording brief{LoggerFamily::Micro, 445, 10, 20, false, Script::Brief, 0x00};
    struct Case {
        const char* name;
        Slip slip;
        std::optional<std::uint32_t> outOfLine;
    };
    const Case cases[] = {
        {"a byte late from inside sector 1 to inside sector 2: sector 1's counter reads 0 for 1", Slip{2, 163, 1, 54},
         1},
        {"a byte late from sector 1's spare bytes to sector 2's first byte: no sample out of place, sector 1's "
         "counter reads 0 for 1",
         Slip{2, 0, 1, 250}, 1},
        {"a byte late from inside sector 2 to inside sector 3: sector 2's counter reads 0 for 2", Slip{3, 100, 2, 100},
         2},
        {"a byte early from inside sector 1 to inside sector 2: sector 1's counter reads its low byte as the top one",
         Slip{1, 100, 2, 100}, 1},
        // Sector 0's counter is still 0, which its top two bytes read too: the slip moves no
        // counter, and only the samples and the battery byte out of place tell of it.
        {"a byte late from inside sector 0 to inside sector 1: sector 0's counter reads 0 for 0", Slip{1, 100, 0, 100},
         std::nullopt},
    };
    EmulatedRecording recording(brief);
    const std::vector<std::uint8_t> stream = recording.stream();
    ASSERT_GT(recording.memory().stopSector(), 10u);
    ASSERT_EQ(recording.memory().sensors(0).ledFlashCounter, 0u);
    ASSERT_EQ(recording.memory().sensors(1).ledFlashCounter, 1u);
    ASSERT_EQ(recording.memory().sensors(2).ledFlashCounter, 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording.info().startDownload(0);
        recording.store(slipped(stream, c.slip));
        EXPECT_EQ(recording.info().firstSectorOutOfLine(0), c.outOfLine);
    }
}

// Every slip across a sector's end that moves some counter, a byte late or early, in short
// recordings of each sector layout: none holds together. (One that moves no counter leaves
// only samples or a battery byte out of place, which no rule without a checksum can see.)
TEST(SectorCounters, EverySlipAcrossASectorsEndThatMovesACounterIsOutOfLine)
{
    using Slip = emulator::LoggerFaults::StreamSlip;
    const Recording recordings[] = {
        {LoggerFamily::Micro, 445, 10, 20, false, Script::Brief, 0x00},
        {LoggerFamily::Micro, 445, 10, 20, false, Script::Brief, 0xFF},
        {LoggerFamily::MK4, 600, 8, 10, false, Script::Brief, 0x00},
        {LoggerFamily::MK4, 626, 10, 20, false, Script::Brief, 0x00},  // temperature before the counter
        {LoggerFamily::MK4Plus, 950, 10, 20, true, Script::Brief, 0x00},
        {LoggerFamily::MK4Plus, 960, 10, 20, false, Script::Brief, 0x00},
        {LoggerFamily::MK4Plus, 960, 8, 20, false, Script::MovementAndRest, 0x00},
        {LoggerFamily::MK4Plus, 960, 8, 20, true, Script::LongStill, 0x00},
    };
    // Where in its sector the slip begins and where in the next one it ends: in the samples,
    // among the bytes before the counter, in the counter and at the battery byte.
    const std::size_t begins[] = {0, 54, 163, 239, 240, 243, 247, 248, 249, 250, 251, 252, 253, 254, 255};
    const std::size_t ends[] = {0, 1, 2, 3, 4, 54, 163, 251, 252, 255};
    for (const Recording& r : recordings) {
        SCOPED_TRACE(testing::Message() << "family " << static_cast<int>(r.family) << ", firmware " << r.firmware
                                        << ", " << int(r.bits) << " bit, spare bytes " << int(r.spare));
        EmulatedRecording recording(r);
        ASSERT_GT(recording.memory().stopSector(), 8u);
        for (std::uint32_t sector : {0u, 1u, 2u, 5u}) {
            // The sectors up to the one after the slip: those after it are as the logger wrote them.
            std::vector<std::uint8_t> stream = recording.stream();
            stream.resize((sector + 3) * RecordingInfo::kSectorBytes);
            recording.info().startDownload(0);
            recording.store(stream);
            const std::vector<std::uint32_t> counters =
                recording.info().getRecording(0).getSensorData().ledFlashCounter;
            for (std::size_t begin : begins) {
                for (std::size_t end : ends) {
                    for (bool late : {true, false}) {
                        const Slip slip =
                            late ? Slip{sector + 1, end, sector, begin} : Slip{sector, begin, sector + 1, end};
                        recording.info().startDownload(0);
                        recording.store(slipped(stream, slip));
                        if (recording.info().getRecording(0).getSensorData().ledFlashCounter == counters)
                            continue;
                        EXPECT_TRUE(recording.info().firstSectorOutOfLine(0).has_value())
                            << "a byte " << (late ? "late" : "early") << " from byte " << begin << " of sector "
                            << sector << " to byte " << end << " of the next holds together";
                    }
                }
            }
        }
    }
}

// What the 84 8-bit groups of a sector made by code hold: plain samples (84 of them), full
// runs (21,420 samples, 334.7 flashes' worth) or memory the logger never wrote.
enum class Payload { Moving, Still, Erased };

// A sector made by code, closed by its counter.
Sector sectorOf(std::uint32_t counter, Payload payload)
{
    std::array<std::uint8_t, 3> group{255, 255, 255};
    if (payload == Payload::Moving)
        group = {120, 130, 190};
    else if (payload == Payload::Still)
        group = {0, 0, 255};
    Sector s{};
    for (std::size_t g = 0; g < 84; ++g)
        std::copy(group.begin(), group.end(), s.begin() + static_cast<std::ptrdiff_t>(3 * g));
    s[252] = static_cast<std::uint8_t>(counter >> 16);
    s[253] = static_cast<std::uint8_t>(counter >> 8);
    s[254] = static_cast<std::uint8_t>(counter);
    s[255] = 190;
    return s;
}

constexpr Payload kMoving = Payload::Moving;
constexpr Payload kStill = Payload::Still;
constexpr std::uint32_t kErasedCounter = 0xFFFFFF;

struct Step {
    std::uint32_t counter;
    Payload payload;
};

struct CounterCase {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::uint32_t> outOfLine;
};

void expectCounterCases(const std::vector<CounterCase>& cases)
{
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AttachedDevice> device = eightBitMicroDownloading();
        RecordingInfo& info = device->getRecordingInfo();
        for (const Step& step : c.steps)
            info.storeSector(0, sectorOf(step.counter, step.payload));
        EXPECT_EQ(info.firstSectorOutOfLine(0), c.outOfLine);
    }
}

// 84 samples make the LED flash twice at the most; 84 full runs 336 times, as each may stand
// for one sample more than its count. One flash more may have been counted as the sector
// closed.
TEST(SectorCounters, RunOnNeverBackNorFurtherThanTheSamplesAllow)
{
    expectCounterCases({
        {"steady", {{1, kMoving}, {2, kMoving}, {3, kMoving}, {5, kMoving}}, std::nullopt},
        {"as far as the samples allow", {{3, kMoving}, {6, kMoving}}, std::nullopt},
        {"the first counter too far from the start", {{4, kMoving}, {5, kMoving}}, 0},
        {"one flash too far", {{1, kMoving}, {2, kMoving}, {6, kMoving}}, 2},
        {"back by one", {{1, kMoving}, {3, kMoving}, {2, kMoving}}, 2},
        {"still sectors", {{337, kStill}, {674, kStill}}, std::nullopt},
        {"a still sector, one too far", {{338, kStill}}, 0},
        {"an erased counter says nothing; its samples count on",
         {{2, kMoving}, {kErasedCounter, kMoving}, {8, kMoving}},
         std::nullopt},
        {"too far after an erased counter", {{2, kMoving}, {kErasedCounter, kMoving}, {9, kMoving}}, 2},
        {"back after an erased counter", {{2, kMoving}, {kErasedCounter, kMoving}, {1, kMoving}}, 2},
        {"out of line stays where it first was", {{1, kMoving}, {9, kMoving}, {2, kMoving}}, 1},
    });
}

// The counter keeps up with the samples too, to the flash: the samples of the stream from the
// recording's first up to a sector's end have made the LED flash once every 64, and its
// counter has counted every flash. It may stand still over a sector of fewer than 64 samples,
// never over 128. A stream a byte late reads the counter's top two bytes: far too few.
TEST(SectorCounters, KeepUpWithTheSamplesSinceTheRecordingBegan)
{
    expectCounterCases({
        {"as fast as the samples", {{334, kStill}, {669, kStill}, {1004, kStill}}, std::nullopt},
        {"a flash short in the third sector", {{334, kStill}, {669, kStill}, {1003, kStill}}, 2},
        {"standing still over a sector whose samples made it flash", {{1, kMoving}, {1, kMoving}}, 1},
        {"standing still over full runs", {{334, kStill}, {334, kStill}}, 1},
        {"the first counter short of its sector's samples", {{333, kStill}}, 0},
        {"a 256th of the pace", {{1, kStill}, {2, kStill}, {3, kStill}}, 0},
        {"an erased counter's samples count towards the next",
         {{334, kStill}, {kErasedCounter, kStill}, {1004, kStill}},
         std::nullopt},
        {"behind after an erased counter", {{334, kStill}, {kErasedCounter, kStill}, {1003, kStill}}, 2},
        {"the samples before the first counter count too",
         {{kErasedCounter, kStill}, {kErasedCounter, kStill}, {5, kMoving}},
         2},
        // The end of a recording the logger never wrote holds no samples: nothing for the
        // counter to have counted.
        {"an erased end", {{1, kMoving}, {1, Payload::Erased}}, std::nullopt},
    });
}

// The counter has 24 bits: a long enough still recording takes it round past its largest value.
TEST(SectorCounters, RunOnRoundTheTwentyFourBits)
{
    std::unique_ptr<AttachedDevice> device = eightBitMicroDownloading();
    RecordingInfo& info = device->getRecordingInfo();
    constexpr std::uint32_t kStep = 335;
    std::uint32_t counter = 0;
    std::uint32_t sectors = 0;
    while (counter < (1u << 24) + 2 * kStep) {
        counter += kStep;
        info.storeSector(0, sectorOf(counter & 0xFFFFFF, kStill));
        ++sectors;
    }
    EXPECT_EQ(info.firstSectorOutOfLine(0), std::nullopt);
    // The flash count has the same 24 bits: taken round them, it is the last counter's.
    info.getHeader(0).ledFlashCount = counter & 0xFFFFFF;
    const std::optional<RecordingInfo::Disagreement> disagreement = info.accountsDisagree(0);
    EXPECT_FALSE(disagreement) << disagreement->accounts;
    // Back from there is still back.
    info.storeSector(0, sectorOf((counter - 1) & 0xFFFFFF, kStill));
    EXPECT_EQ(info.firstSectorOutOfLine(0), sectors);
}

}  // namespace
}  // namespace kiv
