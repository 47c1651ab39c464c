#pragma once
// Read access to one 512-byte data block of an Axivity ".cwa" file. Every accessor stays
// inside the block's 512 bytes whatever the block's own fields say.

#include <array>
#include <cstdint>
#include <optional>

namespace kiv {

class CwaBlock {
public:
    static constexpr std::size_t BLOCK_BYTES = 512;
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

    std::uint32_t packedTimestamp() const;
    std::uint8_t rateCode() const { return b_[RATE_CODE_AT]; }
    unsigned axes() const { return b_[FORMAT_AT] >> 4; }
    unsigned bytesPerSample() const { return b_[FORMAT_AT] & 0x0F; }
    std::int16_t timestampOffset() const;
    std::uint16_t sampleCount() const;
    // Word `i` of the samples; `i` must be below MAX_PACKED_SAMPLES.
    std::uint32_t sampleWord(std::size_t i) const;

    // The block's time at the given rate, or nothing when the stamp is not a valid time
    // of 2019-2034. The stamp names the block's first sample shifted by the offset.
    std::optional<Time> time(unsigned sampleRate) const;

    static unsigned rateFromCode(std::uint8_t code) { return 3200u >> (15 - (code & 0x0F)); }
    static unsigned rangeFromCode(std::uint8_t code) { return 16u >> (code >> 6); }
    static Triplet unpackSample(std::uint32_t word);
    // Calendar fields of a packed stamp (millisecond 0), nothing when they are no real date.
    static std::optional<Time> unpackTimestamp(std::uint32_t v);
    static Time timeFromEpochMilliseconds(std::int64_t ms);

private:
    const std::uint8_t* b_;
};

}  // namespace kiv
