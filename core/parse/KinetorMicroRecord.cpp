/*
 * Unpacks a 21-byte record into per-second steps, codes and upright flags plus values for the
 * whole record, and builds the gap record for a clock jump. Both paths start from a
 * default-constructed record, so whatever they do not set stays zero. The decoder reads bytes 0 to
 * 20 without a length check: the caller must supply them all.
 */
#include "core/parse/KinetorMicroRecord.h"

#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr std::int32_t kSecondsPerRecord = 15;
// Fifteen three-bit values fill the top 45 bits of a 48-bit field.
constexpr int kPackedFieldPadBits = 3;
constexpr int kBitsPerValue = 3;
constexpr std::uint64_t kValueMask = 7;
constexpr std::int32_t kLowestSecondCode = 1;
constexpr std::int32_t kHighestSecondCode = 6;

std::uint64_t packedValues(const std::uint8_t* sixBytes)
{
    return bytes::u48be(sixBytes) >> kPackedFieldPadBits;
}

std::uint32_t valueAt(std::uint64_t packed, std::size_t i)
{
    // Index 0 takes the topmost three bits: it shifts by 3 * 14 = 42, index 14 by 0.
    const auto shift = kBitsPerValue * (KinetorMicroRecord::kSeconds - 1 - i);
    return static_cast<std::uint32_t>((packed >> shift) & kValueMask);
}
}  // namespace

KinetorMicroRecord KinetorMicroRecord::decode(const std::uint8_t* b)
{
    KinetorMicroRecord r;
    r.duration = kSecondsPerRecord;
    const std::uint64_t stepValues = packedValues(b);
    const std::uint64_t codeValues = packedValues(b + 6);
    // Fifteen flags in bits 14..0 of the 16-bit value shifted right by one.
    const unsigned uprightBits = ((b[12] << 8) | b[13]) >> 1;
    for (std::size_t i = 0; i < kSeconds; ++i) {
        r.stepsPerSecond[i] = static_cast<std::uint16_t>(valueAt(stepValues, i));
        // The record stores no total; it is summed here and can reach 15 * 7 = 105.
        r.steps += r.stepsPerSecond[i];
        const auto code = static_cast<std::int32_t>(valueAt(codeValues, i));
        // Three bits can also hold 0 and 7; both end up as 0.
        r.secondCodes[i] = (code >= kLowestSecondCode && code <= kHighestSecondCode) ? code : 0;
        r.uprightFlags[i] = (uprightBits >> (kSeconds - 1 - i)) & 1;
    }
    r.absSumDiff = bytes::u16le(b + 14);
    r.meanX = b[16];
    r.meanY = b[17];
    r.meanZ = b[18];
    r.byte19Value = b[19];
    r.byte20Value = b[20];
    return r;
}

KinetorMicroRecord KinetorMicroRecord::gap(std::int32_t seconds, const KinetorMicroRecord* previous)
{
    KinetorMicroRecord r;
    r.gapFlag = 1;
    r.duration = seconds;
    // Without a previous record the means and byte 20 stay 0.
    if (previous) {
        r.meanX = previous->meanX;
        r.meanY = previous->meanY;
        r.meanZ = previous->meanZ;
        r.byte20Value = previous->byte20Value;
    }
    return r;
}

}  // namespace kiv
