#include "emulation/emulator/LoggerEmulator_ROQ.h"

#include <algorithm>
#include <chrono>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

namespace {
constexpr std::uint8_t RunUpright = 253;
constexpr std::uint8_t RunSedentary = 254;
constexpr std::uint32_t RunEvery = 10;  // records
constexpr std::uint8_t SedentaryBit = 0x80;
constexpr std::uint8_t StepsMask = 0x3F;
constexpr std::uint32_t EndedAgoSeconds = 60;
constexpr std::uint32_t StartOffsetSeconds = 120;
constexpr std::uint8_t RecordingStatus = 0x01;
// Sector trailer: battery (signed) at 250, record counter at 251-253, high byte first.
constexpr std::size_t BatteryAt = 250;
constexpr std::size_t CounterAt = 251;
// Reply offsets of "x".
constexpr std::size_t TimeBaseAt = 0, StartOffsetAt = 4, StatusAt = 10;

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

std::uint32_t secondsSince2004Now()
{
    using namespace std::chrono;
    const auto since = floor<seconds>(system_clock::now()) - sys_days{year{2004} / January / 1};
    return std::uint32_t(since.count() % protocol::ClockPeriodSeconds);
}
}  // namespace

const LoggerEmulator_ROQ::Recording& LoggerEmulator_ROQ::addRecording(std::uint32_t records, std::uint64_t seed)
{
    SplitMix random(seed);
    std::vector<std::uint8_t> data;
    for (std::uint32_t r = 0; r < records; ++r) {
        std::uint8_t rec[RecordBytes] = {};
        // A run and the plain record after it take two slots at an even position, so no
        // pair is split by the end of a sector.
        const bool run = r % RunEvery == 0 && r + 1 < records && (data.size() / RecordBytes) % 2 == 0;
        if (run) {
            rec[0] = random.next() % 2 ? RunUpright : RunSedentary;
            rec[1] = std::uint8_t(2 + random.next() % 6);
            rec[4] = dataByte(random, 0xF0);
            rec[5] = dataByte(random, 0xF0);
            rec[6] = dataByte(random, 0xF0);
            data.insert(data.end(), rec, rec + RecordBytes);
            ++r;
        }
        std::fill_n(rec, RecordBytes, 0);
        rec[0] = std::uint8_t((random.next() % 2 ? SedentaryBit : 0) | (1 + random.next() % StepsMask));
        rec[1] = dataByte(random, 151);
        for (std::size_t b = 2; b < 6; ++b)
            rec[b] = dataByte(random, 0xFF);
        data.insert(data.end(), rec, rec + RecordBytes);
    }
    data.insert(data.end(), RecordBytes, 0);  // end of data

    Recording recording{};
    recording.startSector = recordings_.empty() ? 0 : recordings_.back().stopSector();
    recording.sectorCount = std::uint32_t((data.size() + PayloadBytes - 1) / PayloadBytes);
    recording.records = records;
    recording.status = RecordingStatus;
    recording.startOffset = StartOffsetSeconds;
    const std::uint32_t span = StartOffsetSeconds + records * SecondsPerRecord + EndedAgoSeconds;
    recording.timeBase = secondsSince2004Now() - span;

    for (std::uint32_t s = 0; s < recording.sectorCount; ++s) {
        RecordingMemory::Sector sector;
        sector.fill(protocol::Erased);
        const std::size_t from = s * PayloadBytes;
        const std::size_t count = std::min(PayloadBytes, data.size() - from);
        std::copy_n(data.begin() + std::ptrdiff_t(from), count, sector.begin());
        sector[BatteryAt] = state().battery;
        const std::uint32_t counter = recording.startSector + s;
        sector[CounterAt] = std::uint8_t(counter >> 16);
        sector[CounterAt + 1] = std::uint8_t(counter >> 8);
        sector[CounterAt + 2] = std::uint8_t(counter);
        sectors_.push_back(sector);
    }
    recordings_.push_back(recording);
    return recordings_.back();
}

std::vector<std::uint8_t> LoggerEmulator_ROQ::payload(const Recording& recording) const
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t s = recording.startSector; s < recording.stopSector(); ++s)
        bytes.insert(bytes.end(), sectors_.at(s).begin(), sectors_.at(s).begin() + PayloadBytes);
    return bytes;
}

RecordingMemory::Sector LoggerEmulator_ROQ::sectorAt(std::uint32_t n) const
{
    if (n < sectors_.size())
        return sectors_[n];
    RecordingMemory::Sector erased;
    erased.fill(protocol::Erased);
    return erased;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_ROQ::familyCommands() const
{
    return {{ReadRecordingInfo, ReadRecordingInfoParamBytes, familyHandler(&LoggerEmulator_ROQ::onReadRecordingInfo), false},
            {ReadSector, ReadSectorParamBytes, familyHandler(&LoggerEmulator_ROQ::onReadSector), false},
            {StreamRecording, StreamRecordingParamBytes, familyHandler(&LoggerEmulator_ROQ::onStreamRecording), false}};
}

bool LoggerEmulator_ROQ::streamHeldBack() const
{
    return link_->dtr() || link_->flowControl() != protocol::FlowDtrDsr;
}

void LoggerEmulator_ROQ::onReadRecordingInfo(std::span<const std::uint8_t> p)
{
    const std::uint32_t first = (std::uint32_t(p[0]) << 8) | p[1];
    std::array<std::uint8_t, RecordingInfoReplyBytes> r;
    r.fill(protocol::Erased);
    const auto found = std::ranges::find_if(
        recordings_, [first](const Recording& rec) { return (rec.startSector & 0xFFFF) == first; });
    if (found != recordings_.end()) {
        std::fill(r.begin(), r.end(), 0);
        putLE32(&r[TimeBaseAt], found->timeBase);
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
