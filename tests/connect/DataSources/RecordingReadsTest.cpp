// A recording whose first read is not kept is read again, up to three times, and kept only
// where two reads agree on every byte of a sector. Reads that slip alike agree where both are
// a byte off; the sectors so taken must then hold together as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/AttachedDeviceList_MK4s.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"

namespace kiv {
namespace {

using Slip = emulator::LoggerFaults::StreamSlip;
using Verdict = RecordingInfo::ReadsCompared::Verdict;
constexpr std::size_t kSector = RecordingInfo::kSectorBytes;

// An MK4's 10-bit recording of a minute and a half of walking (30 sectors, whose bytes before
// the counter are zero), and a device of its family ready to take its sectors.
class ThirtySectors {
public:
    ThirtySectors()
        : logger_(emulator::LoggerEmulator::create(emulator::LoggerFamily::MK4, 4322, 2)),
          device_(AttachedDeviceList_MK4s().createDevice())
    {
        logger_->setFirmwareVersion(600);
        emulator::RecordingParameters params = logger_->recordingParameters();
        params.bits = 10;
        logger_->setRecordingParameters(params);
        emulator::RecordingSpec spec;
        spec.script.move(93, emulator::Posture::Standing);
        spec.unwrittenSectorByte = 0x00;
        memory_ = &logger_->loadRecording(spec);
        stream_ = streamTo(memory_->stopSector());
        device_->updateHeader([](DatxHeader& header) { header.firmwareVersion = 600; });
        info().setup(device_->getHeader());
        info().getHeader(0).bitResolution = 10;
        info().startDownload(0);
    }

    RecordingInfo& info() { return device_->getRecordingInfo(); }
    const emulator::RecordingMemory& memory() const { return *memory_; }
    const std::vector<std::uint8_t>& stream() const { return stream_; }
    std::uint32_t sectors() const { return static_cast<std::uint32_t>(stream_.size() / kSector); }

    // The logger's sectors from the first to `last`, as it sends them.
    std::vector<std::uint8_t> streamTo(std::uint32_t last) const
    {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t n = 0; n <= last; ++n) {
            const auto sector = memory_->sector(n);
            bytes.insert(bytes.end(), sector.begin(), sector.end());
        }
        return bytes;
    }

    // The stream as it reaches the host when `slip` befalls it (none: a clean read).
    std::vector<std::uint8_t> read(const std::optional<Slip>& slip) const { return read(stream_, slip); }
    static std::vector<std::uint8_t> read(const std::vector<std::uint8_t>& stream, const std::optional<Slip>& slip)
    {
        if (!slip)
            return stream;
        const std::size_t lost = slip->lostIn * kSector + slip->lostAt;
        const std::size_t gained = slip->gainedIn * kSector + slip->gainedAt;
        std::vector<std::uint8_t> out;
        for (std::size_t p = 0; p < stream.size(); ++p) {
            if (p == gained)
                out.push_back(slip->value);
            if (p != lost)
                out.push_back(stream[p]);
        }
        return out;
    }

    void store(const std::vector<std::uint8_t>& bytes)
    {
        for (std::size_t at = 0; at + kSector <= bytes.size(); at += kSector)
            info().storeSector(0, RecordingInfo::Sector(bytes.data() + at, kSector));
    }

    // Stores `bytes` as the download takes a stream that ends with the sector after the stop
    // sector.
    void storeWithTheSectorAfter(const std::vector<std::uint8_t>& bytes)
    {
        const std::size_t own = bytes.size() - kSector;
        store(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(own)));
        info().storeSectorPastTheStop(0, RecordingInfo::Sector(bytes.data() + own, kSector));
    }

private:
    std::unique_ptr<emulator::LoggerEmulator> logger_;
    std::unique_ptr<AttachedDevice> device_;
    const emulator::RecordingMemory* memory_ = nullptr;
    std::vector<std::uint8_t> stream_;
};

TEST(RecordingReads, ASectorIsKeptOnlyWhereTwoReadsAgreeOnIt)
{
    ThirtySectors recording;
    const std::uint32_t last = recording.sectors() - 1;
    ASSERT_GE(last, 20u);
    // The byte that follows sector 6 in the stream: a slip that gains it there loses nothing of
    // the bytes it moves.
    const std::uint8_t seventhFirst = recording.stream()[7 * kSector];
    struct Case {
        const char* name;
        std::vector<std::optional<Slip>> reads;
        Verdict verdict;
        std::uint32_t sector = 0;  // where no two agree, or where the sectors taken go out of line
        // Whether what is kept is the logger's recording.
        bool theLoggers = true;
    };
    const Case cases[] = {
        {"two clean reads", {std::nullopt, std::nullopt}, Verdict::Kept},
        {"the first a byte early from inside sector 5 to inside sector 7, the second clean",
         {Slip{5, 100, 7, 100}, std::nullopt}, Verdict::NoTwoAgree, 5},
        {"a slip inside sector 2 on the first, a clean second", {Slip{2, 20, 2, 120}, std::nullopt},
         Verdict::NoTwoAgree, 2},
        {"the first slipped, then two clean reads", {Slip{5, 100, 7, 100}, std::nullopt, std::nullopt}, Verdict::Kept},
        {"the first slipped, the second slipped elsewhere, the third clean",
         {Slip{5, 100, 7, 100}, Slip{12, 0, 14, 3}, std::nullopt}, Verdict::Kept},
        {"three reads each slipping elsewhere: the first from sector 5 to 7, the second inside sector 2, the third "
         "inside sector 10",
         {Slip{5, 100, 7, 100}, Slip{2, 20, 2, 120}, Slip{10, 30, 10, 130}}, Verdict::Kept},
        {"the first from sector 5 to its end, the second inside sector 2, the third inside sector 10",
         {Slip{last, 255, 5, 100}, Slip{2, 20, 2, 120}, Slip{10, 30, 10, 130}}, Verdict::NoTwoAgree, 10},
        {"late throughout on the first, late from inside sector 1 to inside sector 4 on the second, the third clean",
         {Slip{last, 255, 0, 0}, Slip{4, 10, 1, 244}, std::nullopt}, Verdict::NoTwoAgree, 1},
        {"two reads a byte early over sectors 3-6, a clean third",
         {Slip{2, 100, 8, 100}, Slip{3, 0, 7, 0, seventhFirst}, std::nullopt}, Verdict::SlippedAlike, 3},
        // Nothing but a checksum could tell the same slip twice from the logger's own bytes.
        {"the same slip on two reads", {Slip{5, 100, 7, 100}, Slip{5, 100, 7, 100}}, Verdict::Kept, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingInfo& info = recording.info();
        info.startDownload(0);
        for (std::size_t n = 0; n < c.reads.size(); ++n) {
            if (n > 0)
                info.keepReadForComparison(0);
            recording.store(recording.read(c.reads[n]));
        }
        ASSERT_EQ(info.readsKept(0), c.reads.size() - 1);
        const RecordingInfo::ReadsCompared compared = info.keepSectorsTwoReadsAgreeOn(0);
        EXPECT_EQ(compared.verdict, c.verdict);
        if (c.verdict != Verdict::Kept) {
            EXPECT_EQ(compared.sector, c.sector);
            continue;
        }
        // What is kept is the logger's recording, as one clean read brings it.
        const std::vector<std::uint8_t> kept = info.getRecording(0).getDataSection().rawData;
        const std::vector<std::uint32_t> counters = info.getRecording(0).getSensorData().ledFlashCounter;
        const std::uint32_t samples = info.getSampleCount(0);
        info.startDownload(0);
        recording.store(recording.stream());
        if (!c.theLoggers) {
            EXPECT_NE(kept, info.getRecording(0).getDataSection().rawData);
            continue;
        }
        EXPECT_TRUE(kept == info.getRecording(0).getDataSection().rawData) << "the samples are not the logger's";
        EXPECT_EQ(counters, info.getRecording(0).getSensorData().ledFlashCounter);
        EXPECT_EQ(samples, info.getSampleCount(0));
    }
}

// The sector after the stop sector is a look past the recording, apart from its reads: whether a
// read took it, and whatever the line did to it, the reads are held against each other on the
// recording's own sectors. Written, it says nothing of its own against accounts that agree (a
// stop sector told one short of the recording moves none of them beyond what an honest logger's
// do).
TEST(RecordingReads, TheSectorAfterTheStopSectorIsALookApartFromTheReads)
{
    ThirtySectors recording;
    const std::uint32_t stop = recording.memory().stopSector();
    ASSERT_GE(stop, 20u);
    // A byte gained inside a sector and its last byte lost: that sector alone differs.
    const auto insideSector = [](std::uint32_t sector) { return Slip{sector, 255, sector, 10}; };
    struct Case {
        const char* name;
        std::uint32_t told;  // the stop sector the logger tells
        std::vector<std::optional<Slip>> reads;
        bool firstTakesNoLook = false;  // its memory sent nothing past the stop on the first read
    };
    const Case cases[] = {
        {"two clean reads", stop, {std::nullopt, std::nullopt}},
        {"the first read's sector after the stop sector written by the line, a clean second", stop,
         {insideSector(stop + 1), std::nullopt}},
        {"the first read's sector after the stop sector written by the line, two clean reads", stop,
         {insideSector(stop + 1), std::nullopt, std::nullopt}},
        {"nothing past the stop sector on the first read, a clean second", stop, {std::nullopt, std::nullopt}, true},
        {"the stop sector told one short, two clean reads", stop - 1, {std::nullopt, std::nullopt}},
        {"the stop sector told one short, the sector after it slipped on the first read", stop - 1,
         {insideSector(stop), std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingInfo& info = recording.info();
        DatxHeader& header = info.getHeader(0);
        header.stopSector = c.told;
        header.ledFlashCount = recording.memory().ledFlashCount();
        const std::vector<std::uint8_t> stream = recording.streamTo(c.told + 1);
        info.startDownload(0);
        for (std::size_t n = 0; n < c.reads.size(); ++n) {
            if (n > 0)
                info.keepReadForComparison(0);
            std::vector<std::uint8_t> read = ThirtySectors::read(stream, c.reads[n]);
            if (n == 0 && c.firstTakesNoLook)
                recording.store(std::vector<std::uint8_t>(read.begin(), read.end() - kSector));
            else
                recording.storeWithTheSectorAfter(read);
        }
        const RecordingInfo::ReadsCompared compared = info.keepSectorsTwoReadsAgreeOn(0);
        EXPECT_EQ(compared.verdict, Verdict::Kept);
        const std::optional<RecordingInfo::Disagreement> disagreement = info.accountsDisagree(0);
        EXPECT_FALSE(disagreement.has_value()) << disagreement->accounts;
    }
}

}  // namespace
}  // namespace kiv
