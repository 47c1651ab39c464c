/*
 * Checks, unpacks and dates one block of a ".cwa" recording, reading little-endian fields straight
 * from the bytes at b_. Nothing here tests a length, so BLOCK_BYTES bytes must be readable there.
 * A block's time comes from its packed stamp and signed offset: the stamp is unpacked, its year
 * bounded, and the result shifted by the offset at the caller's sample rate. None of these methods
 * consults the checksum for itself, so that test is left to the caller.
 */
#include "core/parse/CwaBlock.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr int PACKED_YEAR_BASE = 2000;
constexpr std::int64_t MS_PER_SECOND = 1000;

bool validYear(int year)
{
    return year >= CwaBlock::FIRST_VALID_YEAR && year <= CwaBlock::LAST_VALID_YEAR;
}
}  // namespace

// The block's 16-bit words must add up to zero modulo 65536: a total of 0x20000 passes, while
// 0x20001 leaves 1 and fails.
bool CwaBlock::checksumOk() const
{
    std::uint16_t sum = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Copied out as words, so that the compiler adds many at a time.
        std::array<std::uint16_t, BLOCK_BYTES / 2> words;
        std::memcpy(words.data(), b_, BLOCK_BYTES);
        for (const std::uint16_t w : words)
            sum = static_cast<std::uint16_t>(sum + w);
    } else {
        for (std::size_t at = 0; at < BLOCK_BYTES; at += 2)
            sum = static_cast<std::uint16_t>(sum + bytes::u16le(b_ + at));
    }
    return sum == 0;
}

// The size of `out` decides how many samples are delivered, up to MAX_PACKED_SAMPLES; the block's
// stored count is not consulted, and entries of `out` beyond that limit stay as they were.
void CwaBlock::unpackSamples(std::span<Triplet> out) const
{
    // Every word the block can hold is unpacked, whatever the count: a loop of fixed length
    // over a fixed copy is the quickest, and the words all lie inside the block.
    static_assert(SAMPLES_AT + MAX_PACKED_SAMPLES * PACKED_SAMPLE_BYTES <= BLOCK_BYTES);
    std::array<std::uint32_t, MAX_PACKED_SAMPLES> words;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(words.data(), b_ + SAMPLES_AT, sizeof words);
    } else {
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = bytes::u32le(b_ + SAMPLES_AT + PACKED_SAMPLE_BYTES * i);
    }
    // Each axis into an array of its own: stores of three interleaved values keep the
    // compiler from working many samples at a time.
    std::array<std::uint16_t, MAX_PACKED_SAMPLES> axes[3];
    // A logger mostly keeps one exponent for a whole block: then every lane is scaled alike.
    std::uint32_t any = 0, every = ~0u;
    // OR and AND agree in a bit only when all words share it. Exponents 1 and 1 give 1 and 1;
    // exponents 1 and 2 give 3 and 0, which selects the word-by-word branch. Words past the stored
    // count take part too.
    for (const std::uint32_t w : words) {
        any |= w;
        every &= w;
    }
    if (any >> EXPONENT_SHIFT == every >> EXPONENT_SHIFT) {
        // The exponent is a power of two: 3 multiplies each field by 8.
        const std::int32_t factor = 1 << (any >> EXPONENT_SHIFT);
        for (std::size_t i = 0; i < MAX_PACKED_SAMPLES; ++i) {
            axes[0][i] = codeOf(fieldValue(words[i], 0) * factor);
            axes[1][i] = codeOf(fieldValue(words[i], 1) * factor);
            axes[2][i] = codeOf(fieldValue(words[i], 2) * factor);
        }
    } else {
        for (std::size_t i = 0; i < MAX_PACKED_SAMPLES; ++i) {
            axes[0][i] = unpackAxis(words[i], 0);
            axes[1][i] = unpackAxis(words[i], 1);
            axes[2][i] = unpackAxis(words[i], 2);
        }
    }
    const std::size_t n = std::min(out.size(), MAX_PACKED_SAMPLES);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = {axes[0][i], axes[1][i], axes[2][i]};
}

// Inverts rateFromCode and rangeFromCode by trying the codes, so it follows any change to them. If
// several codes decode to one rate, the highest wins. A rate of 0, or a rate or range without a
// match, leaves its bits 0.
std::uint8_t CwaBlock::codeOf(unsigned rate, unsigned rangeG)
{
    std::uint8_t code = 0;
    for (std::uint8_t c = 0; c <= RATE_BITS; ++c)
        if (rate > 0 && rateFromCode(c) == rate)
            code = c;
    for (std::uint8_t r = 0; r < 4; ++r)
        if (rangeFromCode(static_cast<std::uint8_t>(r << RANGE_SHIFT)) == rangeG)
            code = static_cast<std::uint8_t>(code | (r << RANGE_SHIFT));
    return code;
}

std::uint32_t CwaBlock::packedTimestamp() const
{
    return bytes::u32le(b_ + TIMESTAMP_AT);
}

// The stored bits are read as signed: 0xFFFF means -1.
std::int16_t CwaBlock::timestampOffset() const
{
    return static_cast<std::int16_t>(bytes::u16le(b_ + TIMESTAMP_OFFSET_AT));
}

// Returned as stored, not capped at MAX_PACKED_SAMPLES.
std::uint16_t CwaBlock::sampleCount() const
{
    return bytes::u16le(b_ + SAMPLE_COUNT_AT);
}

std::optional<CwaBlock::Time> CwaBlock::unpackTimestamp(std::uint32_t v)
{
    Time t;
    // Six bits of year reach from 2000 to 2063; a field of 24 gives 2024.
    t.year = static_cast<int>(v >> 26) + PACKED_YEAR_BASE;
    t.month = static_cast<int>((v >> 22) & 15);
    t.day = static_cast<int>((v >> 17) & 31);
    t.hour = static_cast<int>((v >> 12) & 31);
    t.minute = static_cast<int>((v >> 6) & 63);
    t.second = static_cast<int>(v & 63);
    using namespace std::chrono;
    const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
    // The bit fields can hold what no calendar or clock has, such as month 15 or second 63. A
    // stamp of 0 fails as well, its month being 0.
    if (!date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    t.epochMilliseconds = duration_cast<milliseconds>(sys_days{date}.time_since_epoch()).count() +
                          ((t.hour * 60 + t.minute) * 60 + t.second) * MS_PER_SECOND;
    return t;
}

CwaBlock::Time CwaBlock::timeFromEpochMilliseconds(std::int64_t ms)
{
    using namespace std::chrono;
    const sys_time<milliseconds> tp{milliseconds{ms}};
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 ms
    // becomes 23:59:59.999 on the day before.
    const auto dayStart = floor<days>(tp);
    const year_month_day date{dayStart};
    const hh_mm_ss<milliseconds> tod{tp - dayStart};
    Time t;
    t.year = static_cast<int>(date.year());
    t.month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.hour = static_cast<int>(tod.hours().count());
    t.minute = static_cast<int>(tod.minutes().count());
    t.second = static_cast<int>(tod.seconds().count());
    t.millisecond = static_cast<int>(tod.subseconds().count());
    t.epochMilliseconds = ms;
    return t;
}

std::optional<CwaBlock::Time> CwaBlock::time(unsigned sampleRate) const
{
    return timeOf(packedTimestamp(), timestampOffset(), sampleRate);
}

// A positive offset moves the time back: offset 50 at rate 100 shifts by -500 ms, so 12:00:00
// becomes 11:59:59.500.
std::optional<CwaBlock::Time> CwaBlock::timeOf(std::uint32_t packedStamp, std::int16_t offset, unsigned sampleRate)
{
    const auto stamp = unpackTimestamp(packedStamp);
    if (!stamp || !validYear(stamp->year))
        return std::nullopt;
    // Without a rate there is nothing to divide by, so the stamp stands unshifted.
    if (offset == 0 || sampleRate == 0)
        return stamp;
    // The logger's own arithmetic: single precision, truncated toward zero.
    const float shift = -static_cast<float>(offset) / static_cast<float>(sampleRate) * 1000.0f;
    const Time shifted = timeFromEpochMilliseconds(stamp->epochMilliseconds + static_cast<std::int64_t>(shift));
    // The shift can cross a new year, so the bounds are tested again.
    if (!validYear(shifted.year))
        return std::nullopt;
    return shifted;
}

}  // namespace kiv
