#pragma once
// Read access to one 512-byte data block of an Axivity ".cwa" file. Every accessor stays
// inside the block's 512 bytes whatever the block's own fields say.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

class CwaBlock {
public:
    static constexpr std::size_t BLOCK_BYTES = 512;
    static constexpr std::size_t TAG_AT = 0;
    static constexpr std::size_t TIMESTAMP_AT = 14;
    static constexpr std::size_t RATE_CODE_AT = 24;
    static constexpr std::size_t FORMAT_AT = 25;
    static constexpr std::size_t TIMESTAMP_OFFSET_AT = 26;
    static constexpr std::size_t SAMPLE_COUNT_AT = 28;
    static constexpr std::size_t SAMPLES_AT = 30;
    static constexpr std::size_t PACKED_SAMPLE_BYTES = 4;
    // The most packed samples that fit a block, whatever its sample count claims.
    static constexpr std::size_t MAX_PACKED_SAMPLES = (BLOCK_BYTES - SAMPLES_AT) / PACKED_SAMPLE_BYTES;
    static constexpr int FIRST_VALID_YEAR = 2019;
    static constexpr int LAST_VALID_YEAR = 2034;

    struct Triplet {
        std::uint16_t x = 0, y = 0, z = 0;
        bool operator==(const Triplet&) const = default;
    };

    // A block time: calendar fields and milliseconds since 1970-01-01 for differences.
    struct Time {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        std::int64_t epochMilliseconds = 0;
    };

    // `bytes` must hold BLOCK_BYTES bytes.
    explicit CwaBlock(const std::uint8_t* bytes) : b_(bytes) {}

    // The letters "A", "X" that open every data block: erased or zero-filled memory has none.
    bool hasTag() const { return b_[TAG_AT] == 'A' && b_[TAG_AT + 1] == 'X'; }
    // The block's 16-bit little-endian words sum to zero when it was stored whole.
    bool checksumOk() const;
    std::uint32_t packedTimestamp() const;
    std::uint8_t rateCode() const { return b_[RATE_CODE_AT]; }
    unsigned axes() const { return b_[FORMAT_AT] >> 4; }
    unsigned bytesPerSample() const { return b_[FORMAT_AT] & 0x0F; }
    std::int16_t timestampOffset() const;
    std::uint16_t sampleCount() const;
    // Word `i` of the samples; `i` is held below MAX_PACKED_SAMPLES.
    std::uint32_t sampleWord(std::size_t i) const
    {
        const std::uint8_t* p = b_ + SAMPLES_AT + PACKED_SAMPLE_BYTES * std::min(i, MAX_PACKED_SAMPLES - 1);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    // The block's time at the given rate, or nothing when the stamp is not a valid time
    // of 2019-2034. The stamp names the block's first sample shifted by the offset.
    std::optional<Time> time(unsigned sampleRate) const;
    // The same from a packed stamp and a time-stamp offset.
    static std::optional<Time> timeOf(std::uint32_t packedStamp, std::int16_t offset, unsigned sampleRate);

    // The first `out.size()` samples (at most MAX_PACKED_SAMPLES), unpacked.
    void unpackSamples(std::span<Triplet> out) const;

    static constexpr std::uint8_t RATE_BITS = 0x0F;
    static constexpr int RANGE_SHIFT = 6;
    static unsigned rateFromCode(std::uint8_t code) { return 3200u >> (15 - (code & RATE_BITS)); }
    // The bits of a rate code that say the rate and the range.
    static std::uint8_t rateAndRangeOfCode(std::uint8_t code) { return code & 0xCF; }
    static unsigned rangeFromCode(std::uint8_t code) { return 16u >> (code >> RANGE_SHIFT); }
    // The code of a rate and a range, as the header gives them; a rate that no code gives
    // has the code of no rate, a range that no code gives that of 16 g.
    static std::uint8_t codeOf(unsigned rate, unsigned rangeG);
    static Triplet unpackSample(std::uint32_t word)
    {
        return {unpackAxis(word, 0), unpackAxis(word, 1), unpackAxis(word, 2)};
    }
    // Calendar fields of a packed stamp (millisecond 0), nothing when they are no real date.
    static std::optional<Time> unpackTimestamp(std::uint32_t v);
    static Time timeFromEpochMilliseconds(std::int64_t ms);

private:
    static constexpr int AXIS_BITS = 10;
    static constexpr std::uint32_t AXIS_MASK = (1u << AXIS_BITS) - 1;
    static constexpr int EXPONENT_SHIFT = 30;
    static constexpr std::int32_t SIGN_BIT = 1 << (AXIS_BITS - 1);
    static constexpr int CODE_MIDPOINT_OFFSET = 1024;
    static constexpr int HIGHEST_CODE = 1023;
    static constexpr int LOWEST_CODE = 1;  // 0 would read as a run marker

    // The 10-bit two's-complement field of an axis.
    static std::int32_t fieldValue(std::uint32_t word, int axis)
    {
        const auto field = static_cast<std::int32_t>((word >> (AXIS_BITS * axis)) & AXIS_MASK);
        return (field ^ SIGN_BIT) - SIGN_BIT;
    }

    // The code of a field value times 2^exponent. Halved by an arithmetic shift: below the
    // code range both that and a division end at the lowest code. Values beyond the 10-bit
    // code range stay at the nearest end.
    static std::uint16_t codeOf(std::int32_t scaled)
    {
        return static_cast<std::uint16_t>(
            std::clamp((scaled + CODE_MIDPOINT_OFFSET) >> 1, LOWEST_CODE, HIGHEST_CODE));
    }

    static std::uint16_t unpackAxis(std::uint32_t word, int axis)
    {
        // The exponent's two bits (30 and 31) are applied one at a time through masks, all ones
        // where the bit is set: lanes of a vector can be neither shifted by different amounts
        // nor multiplied in 32 bits on every processor, and so a loop over words of different
        // exponents still works many at a time.
        const std::int32_t value = fieldValue(word, axis);
        const std::int32_t timesTwo = static_cast<std::int32_t>(word << 1) >> 31;
        const std::int32_t timesFour = static_cast<std::int32_t>(word) >> 31;
        const std::int32_t doubled = value + (value & timesTwo);
        return codeOf(doubled + 3 * (doubled & timesFour));
    }

    const std::uint8_t* b_;
};

}  // namespace kiv
