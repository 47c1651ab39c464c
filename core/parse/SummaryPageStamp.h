#pragma once
// The clock stamp that the summary-record loggers write into every memory page: seconds
// after 2017-01-01 00:00:00 as the sum of a base and an offset, optionally followed by a
// time zone in quarter hours.

#include <cstdint>

namespace kiv {

struct SummaryPageStamp {
    // A base or offset of this value was never written by the logger.
    static constexpr std::uint32_t kMissing = 0xFFFFFFFF;
    static constexpr int kSecondsPerQuarterHour = 900;

    std::uint32_t base = 0;
    std::uint32_t offset = 0;
    std::int8_t timeZoneQuarterHours = 0;

    static SummaryPageStamp readBigEndian(const std::uint8_t* baseBytes, bool withTimeZone);
    static SummaryPageStamp readLittleEndian(const std::uint8_t* baseBytes, bool withTimeZone);

    bool hasTime() const { return base != kMissing && offset != kMissing; }
    // The logger adds base and offset in 32 bits and reads the sum as signed.
    std::int32_t clockSeconds() const { return static_cast<std::int32_t>(base + offset); }
    int timeZoneSeconds() const { return timeZoneQuarterHours * kSecondsPerQuarterHour; }
    // Seconds after 2017-01-01 00:00:00 including the time zone; a missing clock counts 0.
    std::int64_t secondsSinceEpoch() const
    {
        return (hasTime() ? clockSeconds() : 0) + static_cast<std::int64_t>(timeZoneSeconds());
    }
};

}  // namespace kiv
