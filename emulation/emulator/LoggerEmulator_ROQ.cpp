#include "emulation/emulator/LoggerEmulator_ROQ.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

namespace {
constexpr std::uint8_t kRunUpright = 253;
constexpr std::uint8_t kRunSedentary = 254;
constexpr std::uint32_t kRunEvery = 10;  // records
constexpr std::uint8_t kSedentaryBit = 0x80;
constexpr std::uint8_t kStepsMask = 0x3F;
constexpr std::uint32_t kEndedAgoSeconds = 60;
constexpr std::uint32_t kStartOffsetSeconds = 120;
constexpr std::uint8_t kRecordingStatus = 0x01;
// Sector trailer: battery (signed) at 250, LED-flash counter at 251-253, high byte first.
constexpr std::size_t kBatteryAt = 250;
constexpr std::size_t kCounterAt = 251;
// The logger counts its data in 4-byte groups, a run group for its periods and one more; each
// stands for 150 samples, and the LED flashes once every 64.
constexpr std::size_t kCountedGroupBytes = 4;
constexpr std::uint32_t kSamplesPerCount = 150;
// Reply offsets of "x".
constexpr std::size_t kTimeBaseAt = 0, StartOffsetAt = 4, StatusAt = 10;

void putLE32(std::uint8_t* p, std::uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        p[b] = std::uint8_t(v >> (8 * b));
}

// A byte that an erased cell never reads as.
std::uint8_t dataByte(SplitMix& random, std::uint8_t below)
{
    return std::uint8_t(random.next() % below);
}

// The counts the groups of `bytes` make.
std::uint32_t countsOf(std::span<const std::uint8_t> bytes)
{
    std::uint32_t counts = 0;
    for (std::size_t g = 0; g + kCountedGroupBytes <= bytes.size(); g += kCountedGroupBytes) {
        const bool marker = bytes[g] == kRunUpright || bytes[g] == kRunSedentary;
        const bool run = marker && bytes[g + 2] == 0 && bytes[g + 3] == 0;
        counts += run ? bytes[g + 1] + 1u : 1u;
    }
    return counts;
}

std::uint32_t secondsSince2004Now()
{
    using namespace std::chrono;
    const auto since = floor<seconds>(system_clock::now()) - sys_days{year{2004} / January / 1};
    return std::uint32_t(since.count() % protocol::kClockPeriodSeconds);
}
}  // namespace

const LoggerEmulator_ROQ::Recording& LoggerEmulator_ROQ::addRecording(std::uint32_t records, std::uint64_t seed)
{
    SplitMix random(seed);
    std::vector<std::uint8_t> data;
    for (std::uint32_t r = 0; r < records; ++r) {
        std::uint8_t rec[kRecordBytes] = {};
        // A run and the plain record after it take two slots at an even position, so no
        // pair is split by the end of a sector.
        const bool run = r % kRunEvery == 0 && r + 1 < records && (data.size() / kRecordBytes) % 2 == 0;
        if (run) {
            rec[0] = random.next() % 2 ? kRunUpright : kRunSedentary;
            rec[1] = std::uint8_t(2 + random.next() % 6);
            rec[4] = dataByte(random, 0xF0);
            rec[5] = dataByte(random, 0xF0);
            rec[6] = dataByte(random, 0xF0);
            data.insert(data.end(), rec, rec + kRecordBytes);
            ++r;
        }
        std::fill_n(rec, kRecordBytes, 0);
        rec[0] = std::uint8_t((random.next() % 2 ? kSedentaryBit : 0) | (1 + random.next() % kStepsMask));
        rec[1] = dataByte(random, 151);
        for (std::size_t b = 2; b < 6; ++b)
            rec[b] = dataByte(random, 0xFF);
        data.insert(data.end(), rec, rec + kRecordBytes);
    }
    const std::size_t recordedBytes = data.size();
    data.insert(data.end(), kRecordBytes, 0);  // end of data

    Recording recording{};
    recording.startSector = recordings_.empty() ? 0 : recordings_.back().stopSector();
    recording.sectorCount = std::uint32_t((data.size() + kPayloadBytes - 1) / kPayloadBytes);
    recording.records = records;
    recording.status = kRecordingStatus;
    recording.startOffset = kStartOffsetSeconds;
    const std::uint32_t span = kStartOffsetSeconds + records * kSecondsPerRecord + kEndedAgoSeconds;
    recording.timeBase = secondsSince2004Now() - span;

    // The counter starts afresh with each recording and closes each sector with the flashes
    // of the records so far (the end mark is none).
    std::uint32_t counts = 0;
    for (std::uint32_t s = 0; s < recording.sectorCount; ++s) {
        RecordingMemory::Sector sector;
        sector.fill(protocol::kErased);
        const std::size_t from = s * kPayloadBytes;
        const std::size_t count = std::min(kPayloadBytes, data.size() - from);
        std::copy_n(data.begin() + std::ptrdiff_t(from), count, sector.begin());
        sector[kBatteryAt] = state().battery;
        const std::size_t recorded = from < recordedBytes ? std::min(count, recordedBytes - from) : 0;
        counts += countsOf(std::span<const std::uint8_t>(sector.data(), recorded));
        const std::uint32_t counter =
            std::uint32_t(std::uint64_t{counts} * kSamplesPerCount / protocol::kSamplesPerLedFlash);
        sector[kCounterAt] = std::uint8_t(counter >> 16);
        sector[kCounterAt + 1] = std::uint8_t(counter >> 8);
        sector[kCounterAt + 2] = std::uint8_t(counter);
        sectors_.push_back(sector);
    }
    recordings_.push_back(recording);
    return recordings_.back();
}

std::vector<std::uint8_t> LoggerEmulator_ROQ::payload(const Recording& recording) const
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t s = recording.startSector; s < recording.stopSector(); ++s)
        bytes.insert(bytes.end(), sectors_.at(s).begin(), sectors_.at(s).begin() + kPayloadBytes);
    return bytes;
}

RecordingMemory::Sector LoggerEmulator_ROQ::sectorAt(std::uint32_t n) const
{
    if (n < sectors_.size())
        return sectors_[n];
    RecordingMemory::Sector erased;
    erased.fill(protocol::kErased);
    return erased;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_ROQ::familyCommands() const
{
    return {{kReadRecordingInfo, kReadRecordingInfoParamBytes, familyHandler(&LoggerEmulator_ROQ::onReadRecordingInfo), false},
            {kReadSector, kReadSectorParamBytes, familyHandler(&LoggerEmulator_ROQ::onReadSector), false},
            {kStreamRecording, kStreamRecordingParamBytes, familyHandler(&LoggerEmulator_ROQ::onStreamRecording), false}};
}

bool LoggerEmulator_ROQ::streamHeldBack() const
{
    return link_->dtr() || link_->flowControl() != protocol::kFlowDtrDsr;
}

void LoggerEmulator_ROQ::onReadRecordingInfo(std::span<const std::uint8_t> p)
{
    const std::uint32_t first = (std::uint32_t(p[0]) << 8) | p[1];
    std::array<std::uint8_t, kRecordingInfoReplyBytes> r;
    r.fill(protocol::kErased);
    const auto found = std::ranges::find_if(
        recordings_, [first](const Recording& rec) { return (rec.startSector & 0xFFFF) == first; });
    if (found != recordings_.end()) {
        std::fill(r.begin(), r.end(), 0);
        putLE32(&r[kTimeBaseAt], found->timeBase);
        putLE32(&r[StartOffsetAt], found->startOffset);
        r[StatusAt] = found->status;
    }
    reply(r);
}

void LoggerEmulator_ROQ::onReadSector(std::span<const std::uint8_t> p)
{
    reply(sectorAt(p[0] | (std::uint32_t(p[1]) << 8)));
}

void LoggerEmulator_ROQ::onStreamRecording(std::span<const std::uint8_t> p)
{
    const std::uint32_t start = p[0] | (std::uint32_t(p[1]) << 8);
    const std::uint32_t stop = p[2] | (std::uint32_t(p[3]) << 8);
    // The stop sector names the one after the last written, except in a recording of one
    // sector, which is sent with the sector after it.
    startStream(start, stop - start > 1 ? stop - 1 : stop);
}

}  // namespace kiv::emulator
