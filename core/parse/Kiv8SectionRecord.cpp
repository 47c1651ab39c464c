/*
 * Decodes a 16-byte slot into a summary record, recognises erased slots, and makes records for
 * time without data. Decoding does not test for erased memory: such a slot would come out as 255
 * steps, so the emptiness test has to come first.
 */
#include "core/parse/Kiv8SectionRecord.h"

#include <algorithm>

#include "core/parse/ByteFields.h"

namespace kiv {

namespace {
constexpr std::uint8_t kErased = 0xFF;
constexpr std::size_t kEmptySlotPrefix = 7;
constexpr std::int32_t kHighestPosture = 4;
constexpr float kTenths = 0.1f;
constexpr std::uint8_t kFlagSteppingAtStart = 1 << 3;
constexpr std::uint8_t kFlagHaptic = 1 << 2;
constexpr std::uint8_t kFlagEngagement = 1 << 1;
}  // namespace

Kiv8SectionRecord Kiv8SectionRecord::fromSlot(const std::uint8_t* slot)
{
    Kiv8SectionRecord r;
    r.steps = slot[0];
    r.steppingSeconds = static_cast<float>(slot[1]) * kTenths;
    r.byte2Value = slot[2];
    r.absSumDiff = bytes::u16le(slot + 3);
    r.meanX = slot[5];
    r.meanY = slot[6];
    r.meanZ = slot[7];
    // A code above 4 leaves the default posture 0. Code 4 itself is accepted and equals
    // kPostureNoData.
    if (slot[8] <= kHighestPosture)
        r.postureCode = slot[8];
    r.steppingAtStart = (slot[9] & kFlagSteppingAtStart) ? 1 : 0;
    r.hapticEvent = (slot[9] & kFlagHaptic) ? 1 : 0;
    r.engagementEvent = (slot[9] & kFlagEngagement) ? 1 : 0;
    r.word10Value = bytes::u16le(slot + 10);
    // Fifteen two-bit codes, most significant pair first; the last pair of byte 15 is unused.
    for (std::size_t i = 0; i < r.perSecondCodes.size(); ++i) {
        // For i = 5 this reads byte 13 and shifts by 4, which picks its bits 5 and 4.
        const std::uint8_t b = slot[12 + i / 4];
        r.perSecondCodes[i] = static_cast<std::uint8_t>((b >> (6 - 2 * (i % 4))) & 3);
    }
    return r;
}

Kiv8SectionRecord Kiv8SectionRecord::gap(std::int32_t seconds)
{
    Kiv8SectionRecord r;
    r.postureCode = kPostureNoData;
    // One-second epochs make durationSeconds() return exactly the gap's length.
    r.epochSeconds = 1;
    r.epochs = seconds;
    return r;
}

bool Kiv8SectionRecord::isEmptySlot(const std::uint8_t* slot)
{
    return std::all_of(slot, slot + kEmptySlotPrefix, [](std::uint8_t b) { return b == kErased; });
}

}  // namespace kiv
