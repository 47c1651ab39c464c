/*
 * Unpacks a fixed 14-byte layout into separate fields, or builds a filler record that carries a
 * time span instead of measurements.
 */
#include "core/parse/Roq8EventRecord.h"

#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr std::uint8_t kStepCountShift = 1;
constexpr std::uint8_t kStepCountMask = 0x3F;
constexpr std::uint8_t kJoinBeforeBit = 7;
constexpr std::uint8_t kJoinAfterMask = 0x01;
constexpr std::uint8_t kOrientationHighMask = 0x7F;
constexpr std::uint8_t kBleBit = 7;
}  // namespace

// The caller must supply all 14 bytes, as no length is checked; `gapFlag` and `duration` keep
// their defaults.
Roq8EventRecord Roq8EventRecord::decode(const std::uint8_t* b)
{
    Roq8EventRecord r;
    // The first byte holds three fields: 0x8B gives 5 steps with both join flags set.
    r.steps = (b[0] >> kStepCountShift) & kStepCountMask;
    r.stepsJoinBefore = static_cast<std::uint8_t>(b[0] >> kJoinBeforeBit);
    r.stepsJoinAfter = b[0] & kJoinAfterMask;
    r.stepMap = bytes::u16le(b + 1);
    r.absSumDiff = bytes::u16le(b + 3);
    r.averageX = b[5];
    r.averageY = b[6];
    r.averageZ = b[7];
    r.byte8Value = b[8];
    r.byte9Value = b[9];
    r.byte10Value = b[10];
    // Bit 7 of byte 12 is the connection flag, so it is masked off here: bytes 0x34 and 0x92 give
    // map 0x1234 and flag 1.
    r.orientationMap = static_cast<std::uint16_t>(b[11] | ((b[12] & kOrientationHighMask) << 8));
    r.bleConnected = static_cast<std::uint8_t>(b[12] >> kBleBit);
    r.temperature = b[13];
    return r;
}

Roq8EventRecord Roq8EventRecord::gap(std::int32_t seconds, const Roq8EventRecord* previous)
{
    Roq8EventRecord r{};
    r.gapFlag = 1;
    r.duration = seconds;
    if (previous) {
        r.averageX = previous->averageX;
        r.averageY = previous->averageY;
        r.averageZ = previous->averageZ;
        r.temperature = previous->temperature;
    }
    return r;
}

}  // namespace kiv
