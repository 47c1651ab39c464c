#pragma once
// One 15-second event record of a ROQ8 logger, or a gap record standing for a clock jump.

#include <cstdint>

namespace kiv {

struct Roq8EventRecord {
    static constexpr std::size_t kRecordBytes = 14;
    static constexpr std::int32_t kSecondsPerRecord = 15;

    std::uint8_t gapFlag = 0;
    std::int32_t duration = kSecondsPerRecord;
    std::int32_t steps = 0;
    std::uint8_t stepsJoinBefore = 0;
    std::uint8_t stepsJoinAfter = 0;
    std::uint16_t stepMap = 0;
    std::uint16_t averageX = 0;
    std::uint16_t averageY = 0;
    std::uint16_t averageZ = 0;
    std::int32_t absSumDiff = 0;
    std::uint16_t byte8Value = 0;
    std::uint16_t byte9Value = 0;
    std::uint16_t byte10Value = 0;
    std::uint16_t orientationMap = 0;
    std::uint16_t temperature = 0;
    std::uint8_t bleConnected = 0;

    static Roq8EventRecord decode(const std::uint8_t* bytes);
    // A gap keeps the posture and temperature of the record before it (`previous` may be null).
    static Roq8EventRecord gap(std::int32_t seconds, const Roq8EventRecord* previous);
};

}  // namespace kiv
