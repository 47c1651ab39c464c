/*
 * Plays a logger whose memory is made up: loadSummaryPages builds every page from a seed and the
 * current time, and sectorAt and the last-page command then answer from that one vector. Setting
 * the clock takes two steps, an acknowledgement of the command and then a handler for the value
 * bytes. Those bytes are only kept for clockSet; page stamps come from the system clock.
 */
#include "emulation/emulator/LoggerEmulator_LapTAC.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

namespace {
// Page stamp: hour, minute, second, day, month, year since 1980, two BCD digits each.
constexpr std::size_t kStampOffset = 246;
constexpr int kStampYearBase = 1980;
constexpr std::uint32_t kLastStampAgoSeconds = 60;
constexpr std::uint8_t kClockAck = 'T';
// Record slot offsets.
constexpr std::size_t kStepsAt = 0, SteppingAt = 1, ActivityAt = 3, MeansAt = 5, PostureAt = 8;
constexpr std::uint8_t kZeroG = 128, OneG = 192;
constexpr std::uint8_t kPostures = 4;

// Holds for 0 to 99 only: 59 becomes 5 * 16 + 9 = 0x59.
std::uint8_t bcd(int v)
{
    return std::uint8_t((v / 10) * 16 + v % 10);
}

// The order of the draws decides the contents, so moving one changes the records a given seed
// yields.
void writeRecord(std::uint8_t* slot, SplitMix& random)
{
    std::fill_n(slot, LoggerEmulator_LapTAC::kRecordBytes, 0);
    slot[kStepsAt] = std::uint8_t(random.next() % 40);
    slot[SteppingAt] = std::uint8_t(random.next() % 151);
    const auto activity = std::uint16_t(random.next() % 5000);
    // Low byte first: 4999 (0x1387) is stored as 0x87, 0x13.
    slot[ActivityAt] = std::uint8_t(activity);
    slot[ActivityAt + 1] = std::uint8_t(activity >> 8);
    slot[MeansAt] = std::uint8_t(kZeroG - 4 + random.next() % 8);
    slot[MeansAt + 1] = std::uint8_t(kZeroG - 4 + random.next() % 8);
    slot[MeansAt + 2] = std::uint8_t(OneG - 4 + random.next() % 8);
    slot[PostureAt] = std::uint8_t(random.next() % kPostures);
}

void writeStamp(std::uint8_t* stamp, std::time_t at)
{
    std::tm local{};
    localtime_r(&at, &local);
    stamp[0] = bcd(local.tm_hour);
    stamp[1] = bcd(local.tm_min);
    stamp[2] = bcd(local.tm_sec);
    stamp[3] = bcd(local.tm_mday);
    stamp[4] = bcd(local.tm_mon + 1);
    // tm_year counts from 1900, so 2024 gives 124 + 1900 - 1980 = 44, stored as 0x44; two digits
    // last through 2079.
    stamp[5] = bcd(local.tm_year + 1900 - kStampYearBase);
}
}  // namespace

void LoggerEmulator_LapTAC::loadSummaryPages(std::uint32_t pages, std::uint64_t seed)
{
    SplitMix random(seed);
    const std::time_t lastStamp = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now())
        - kLastStampAgoSeconds;
    pages_.assign(pages, RecordingMemory::Sector{});
    for (std::uint32_t p = 0; p < pages; ++p) {
        RecordingMemory::Sector& page = pages_[p];
        page.fill(protocol::kErased);
        for (std::size_t r = 0; r < kRecordsPerPage; ++r)
            writeRecord(&page[r * kRecordBytes], random);
        // The last page gets lastStamp itself and each earlier one 225 seconds less: of three
        // pages, page 0 lies 450 seconds before it.
        writeStamp(&page[kStampOffset], lastStamp - std::time_t(kSecondsPerPage) * (pages - 1 - p));
        // High byte first, unlike the page number in the reply of onReadLastPage.
        page[protocol::kSectorCounterOffset] = std::uint8_t(p >> 16);
        page[protocol::kSectorCounterOffset + 1] = std::uint8_t(p >> 8);
        page[protocol::kSectorCounterOffset + 2] = std::uint8_t(p);
        page[protocol::kSectorBatteryOffset] = state().battery;
    }
}

RecordingMemory::Sector LoggerEmulator_LapTAC::sectorAt(std::uint32_t n) const
{
    if (n < pages_.size())
        return pages_[n];
    RecordingMemory::Sector erased;
    erased.fill(protocol::kErased);
    return erased;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_LapTAC::familyCommands() const
{
    return {{kReadLastPage, 0, familyHandler(&LoggerEmulator_LapTAC::onReadLastPage), false},
            {kSetClock, 0, familyHandler(&LoggerEmulator_LapTAC::onSetClock), false}};
}

void LoggerEmulator_LapTAC::onReadLastPage(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, kLastPageReplyBytes> r;
    r.fill(protocol::kErased);
    if (!pages_.empty()) {
        // An index, not a count: 259 pages give 258, sent as 2, 1, 0. Without pages the reply
        // stays all erased bytes.
        const auto last = std::uint32_t(pages_.size() - 1);
        r = {std::uint8_t(last), std::uint8_t(last >> 8), std::uint8_t(last >> 16)};
    }
    reply(r);
}

void LoggerEmulator_LapTAC::onSetClock(std::span<const std::uint8_t>)
{
    const std::uint8_t ack = kClockAck;
    reply({&ack, 1});
    expect(kClockBytes, familyHandler(&LoggerEmulator_LapTAC::onClockValue));
}

void LoggerEmulator_LapTAC::onClockValue(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, kClockBytes> bytes;
    // Copies seven bytes without looking at p.size(), so it relies on the count onSetClock gives
    // to expect.
    std::copy_n(p.begin(), kClockBytes, bytes.begin());
    clockSet_ = bytes;
}

}  // namespace kiv::emulator
