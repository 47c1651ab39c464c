/*
 * Checks the field layout of three summary record types and of the page stamp, each decoded from a
 * literal byte array by a static function. Fields are given distinct values where possible, so
 * that a swapped byte or shifted bit shows up as a wrong number. The cases also cover erased
 * slots, gap records and stamps without a time.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/parse/KinetorMicroRecord.h"
#include "core/parse/Kiv8SectionRecord.h"
#include "core/parse/Roq8EventRecord.h"
#include "core/parse/SummaryPageStamp.h"

using namespace kiv;

TEST(Kiv8SectionRecord, DecodesEverySlotField)
{
    // Multi-byte fields are little-endian: 0x34, 0x12 reads as 0x1234. Byte 1 is in tenths of a
    // second, so 35 becomes 3.5. In byte 9, 0x0E sets bits 1 to 3, one for each of the three
    // flags.
    const std::array<std::uint8_t, 16> slot = {12, 35, 7, 0x34, 0x12, 120, 130, 200,
                                               3, 0x0E, 0xCD, 0xAB, 0b11100100, 0b00011011, 0xFF, 0b10011111};
    const Kiv8SectionRecord r = Kiv8SectionRecord::fromSlot(slot.data());
    EXPECT_EQ(r.steps, 12);
    EXPECT_FLOAT_EQ(r.steppingSeconds, 3.5f);
    EXPECT_EQ(r.byte2Value, 7);
    EXPECT_EQ(r.absSumDiff, 0x1234);
    EXPECT_EQ(r.meanX, 120);
    EXPECT_EQ(r.meanY, 130);
    EXPECT_EQ(r.meanZ, 200);
    EXPECT_EQ(r.postureCode, 3);
    EXPECT_EQ(r.steppingAtStart, 1);
    EXPECT_EQ(r.hapticEvent, 1);
    EXPECT_EQ(r.engagementEvent, 1);
    EXPECT_EQ(r.word10Value, 0xABCD);
    EXPECT_EQ(r.epochs, 15);
    EXPECT_EQ(r.epochSeconds, 1);
    // Two bits per second, highest pair first: 0b11100100 gives 3, 2, 1, 0. Four bytes hold 16
    // pairs for 15 seconds, so the lowest pair of the last byte is dropped.
    const std::array<std::uint8_t, 15> codes = {3, 2, 1, 0, 0, 1, 2, 3, 3, 3, 3, 3, 2, 1, 3};
    EXPECT_EQ(r.perSecondCodes, codes);
}

TEST(Kiv8SectionRecord, PostureAboveFourAndUnusedFlagBitsReadAsZero)
{
    std::array<std::uint8_t, 16> slot{};
    // One above the highest accepted posture code; it is read as 0 and not kept.
    slot[8] = 5;
    slot[9] = 0xF1;  // bits 0 and 4-7 only
    const Kiv8SectionRecord r = Kiv8SectionRecord::fromSlot(slot.data());
    EXPECT_EQ(r.postureCode, 0);
    EXPECT_EQ(r.steppingAtStart + r.hapticEvent + r.engagementEvent, 0);
}

TEST(Kiv8SectionRecord, EmptySlotNeedsSevenErasedBytes)
{
    std::array<std::uint8_t, 16> slot{};
    slot.fill(0x11);
    for (int i = 0; i < 6; ++i)
        slot[i] = 0xFF;
    // Six erased bytes are not enough, since real data may begin that way; the seventh decides,
    // and the bytes after it play no part.
    EXPECT_FALSE(Kiv8SectionRecord::isEmptySlot(slot.data()));
    slot[6] = 0xFF;
    EXPECT_TRUE(Kiv8SectionRecord::isEmptySlot(slot.data()));
}

TEST(Roq8EventRecord, DecodesEveryField)
{
    // Byte 0 splits into 1, 000101 and 1: five steps between the two join flags. The top bit of
    // byte 12 is the connection flag and its other seven bits are the high part of the orientation
    // map, so 0xC1 over 0x55 gives 0x4155.
    const std::array<std::uint8_t, 14> b = {0b10001011, 0x34, 0x12, 0x78, 0x56, 100, 110, 190,
                                            8, 9, 10, 0x55, 0b11000001, 37};
    const Roq8EventRecord r = Roq8EventRecord::decode(b.data());
    EXPECT_EQ(r.gapFlag, 0);
    EXPECT_EQ(r.duration, 15);
    EXPECT_EQ(r.steps, 5);
    EXPECT_EQ(r.stepsJoinBefore, 1);
    EXPECT_EQ(r.stepsJoinAfter, 1);
    EXPECT_EQ(r.stepMap, 0x1234);
    EXPECT_EQ(r.absSumDiff, 0x5678);
    EXPECT_EQ(r.averageX, 100);
    EXPECT_EQ(r.averageY, 110);
    EXPECT_EQ(r.averageZ, 190);
    EXPECT_EQ(r.byte8Value, 8);
    EXPECT_EQ(r.byte9Value, 9);
    EXPECT_EQ(r.byte10Value, 10);
    EXPECT_EQ(r.orientationMap, 0x4155);
    EXPECT_EQ(r.bleConnected, 1);
    EXPECT_EQ(r.temperature, 37);
}

// A gap copies what is likely to last, posture and temperature, but not the steps, which would
// otherwise be counted twice. With no record before it the averages are 0.
TEST(Roq8EventRecord, GapKeepsPostureAndTemperatureOfThePreviousRecord)
{
    Roq8EventRecord before;
    before.averageX = 1;
    before.averageY = 2;
    before.averageZ = 3;
    before.temperature = 30;
    before.steps = 9;
    const Roq8EventRecord gap = Roq8EventRecord::gap(345, &before);
    EXPECT_EQ(gap.gapFlag, 1);
    EXPECT_EQ(gap.duration, 345);
    EXPECT_EQ(gap.averageZ, 3);
    EXPECT_EQ(gap.temperature, 30);
    EXPECT_EQ(gap.steps, 0);
    EXPECT_EQ(Roq8EventRecord::gap(20, nullptr).averageX, 0);
}

TEST(KinetorMicroRecord, UnpacksThreeBitValuesAndUprightFlags)
{
    struct Case {
        std::array<std::uint8_t, 14> head;  // bytes 0-13
        int lastStep;
        int steps;
        int firstCode;
        int uprightIndex;  // the one flag set, -1 for none
    };
    // Bytes 0-5 hold the steps and 6-11 the codes, each as 15 three-bit values from the top of a
    // 48-bit big-endian number, with the lowest three bits unused. Bytes 12 and 13 hold the
    // upright flags from the highest bit down, so 0x03 in byte 13 sets flag 14 and its bit 0 is
    // ignored.
    const Case cases[] = {
        // 48-bit value 8 >> 3 = 1: the last step value.
        {{0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x80, 0x00}, 1, 1, 0, 0},
        // codes of 7 and 0 only give 0; bit 0 of byte 13 is dropped.
        {{0, 0, 0, 0, 0, 0, 0xE0, 0, 0, 0, 0, 0, 0x00, 0x03}, 0, 0, 0, 14},
        // first code 5 (bits 47-45 = 101); first step 7 plus last step 1.
        {{0xE0, 0, 0, 0, 0, 8, 0xA0, 0, 0, 0, 0, 0, 0x00, 0x01}, 1, 8, 5, -1},
    };
    for (const Case& c : cases) {
        // The bytes not set below stay 0, so each expected value has one source.
        std::array<std::uint8_t, 21> b{};
        std::copy(c.head.begin(), c.head.end(), b.begin());
        b[14] = 0x10;
        b[15] = 0x02;
        b[16] = 120;
        b[20] = 77;
        const KinetorMicroRecord r = KinetorMicroRecord::decode(b.data());
        EXPECT_EQ(r.duration, 15);
        EXPECT_EQ(r.stepsPerSecond[14], c.lastStep);
        // The total is the sum over the 15 seconds: in the third case 7 + 1 = 8.
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.secondCodes[0], c.firstCode);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(r.uprightFlags[i], i == c.uprightIndex) << i;
        // Unlike the packed values before it, this word is little-endian.
        EXPECT_EQ(r.absSumDiff, 0x0210);
        EXPECT_EQ(r.meanX, 120);
        EXPECT_EQ(r.byte20Value, 77);
    }
}

TEST(SummaryPageStamp, ReadsBothByteOrdersWithTimeZone)
{
    // The zone byte 0xFC is -4 as a signed value, and each unit is a quarter hour: -4 * 900 =
    // -3600 s.
    const std::array<std::uint8_t, 9> be = {0, 0, 1, 0, 0, 0, 0, 10, 0xFC};
    const SummaryPageStamp b = SummaryPageStamp::readBigEndian(be.data(), true);
    EXPECT_EQ(b.base, 256u);
    EXPECT_EQ(b.offset, 10u);
    EXPECT_EQ(b.secondsSinceEpoch(), 266 - 3600);

    // An all-ones base means no time, so the offset of 5 is left out and just the zone remains: 4
    // * 900 = 3600 s.
    const std::array<std::uint8_t, 9> le = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 4};
    const SummaryPageStamp l = SummaryPageStamp::readLittleEndian(le.data(), true);
    EXPECT_FALSE(l.hasTime());
    EXPECT_EQ(l.secondsSinceEpoch(), 3600);
    // The sum wraps in 32 bits and reads as signed.
    SummaryPageStamp wrap;
    wrap.base = 0x80000000u;
    wrap.offset = 0;
    EXPECT_EQ(wrap.clockSeconds(), INT32_MIN);
}
