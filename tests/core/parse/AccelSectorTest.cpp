/*
 * Feeds small hand-written payloads to the sector loader and checks the slots, flags, validity and
 * sample count that come out. decode() wraps one load at offset 0, and the settings helpers choose
 * between 3-byte and 4-byte groups. A decoded group takes a slot of three values in samples: the
 * readings of a sample, or (0, 0, n) for a run of n repeats. In an intact sector a run adds n to
 * sampleCount, while in the damaged sectors whose count is checked each slot adds one.
 */
#include <gtest/gtest.h>

#include "core/parse/AccelSector.h"
#include "tests/core/parse/AccelSectorBytes.h"

namespace kiv {
namespace {

using test::R;
using test::S;

AccelSector decode(const std::vector<std::uint8_t>& bytes, const AccelSectionSettings& settings, bool valid = true)
{
    AccelSector sector;
    AccelSector::LoadParams params;
    params.settings = settings;
    params.lastGood = settings.blankSample();
    params.payloadBytes = static_cast<std::uint32_t>(bytes.size());
    params.valid = valid;
    sector.loadFromBytes(bytes, 0, params);
    return sector;
}

AccelSectionSettings eightBit(bool plusOne = false)
{
    AccelSectionSettings s;
    s.runCountPlusOne = plusOne;
    return s;
}

AccelSectionSettings tenBit()
{
    AccelSectionSettings s;
    s.bitsPerAxis = 10;
    s.dataBytesPerSector = AccelSectionSettings::kPayloadBytes10Bit;
    return s;
}

struct GroupCase {
    const char* name;
    AccelSectionSettings settings;
    std::vector<std::uint8_t> bytes;  // a good sample, then the group under test
    bool valid;
    // The good sample in front counts as one, so the run of 5 gives 1 + 5 = 6, or 7 when the
    // stored count is one short.
    std::uint32_t sampleCount;
    // The three values of slot 1. In the low-bits row 0x1B holds 3, 2 and 1 from its lowest bit
    // pair up, so x = 4 * 100 + 3 = 403, y = 4 * 120 + 2 = 482 and z = 4 * 200 + 1 = 801.
    std::vector<std::uint16_t> secondSlot;
};

TEST(AccelSector, DecodesEachKindOfGroup)
{
    const std::vector<GroupCase> cases = {
        {"3-byte run", eightBit(), {100, 110, 120, 0, 0, 5}, true, 6, {0, 0, 5}},
        {"3-byte run counted plus one", eightBit(true), {100, 110, 120, 0, 0, 5}, true, 7, {0, 0, 6}},
        {"3-byte all zero", eightBit(), {100, 110, 120, 0, 0, 0}, false, 2, {1, 1, 1}},
        {"4-byte run", tenBit(), {25, 30, 40, 0, 0, 0, 0, 7}, true, 8, {0, 0, 7}},
        {"4-byte partial zero", tenBit(), {25, 30, 40, 0, 0, 0, 3, 7}, false, 2, {1, 1, 1}},
        {"4-byte low bits", tenBit(), {25, 30, 40, 0, 100, 120, 200, 0x1B}, true, 2, {403, 482, 801}},
        {"magnetometer marker", eightBit(), {100, 110, 120, 254, 254, 254}, true, 2, {100, 110, 120}},
        {"erased", eightBit(), {100, 110, 120, 255, 255, 255}, false, 2, {1, 1, 1}},
        {"y zero", eightBit(), {100, 110, 120, 5, 0, 9}, false, 2, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AccelSector sector = decode(c.bytes, c.settings);
        EXPECT_EQ(sector.valid, c.valid);
        EXPECT_EQ(sector.sampleCount, c.sampleCount);
        // Has to end the test on failure, since begin() + 3 below is valid only when the first
        // slot exists.
        ASSERT_EQ(sector.slotCount(), 2u);
        EXPECT_EQ(std::vector<std::uint16_t>(sector.samples.begin() + 3, sector.samples.end()), c.secondSlot);
    }
}

TEST(AccelSector, MagnetometerMarkerIsRecordedWithoutFlag)
{
    const AccelSector sector = decode({100, 110, 120, 254, 254, 254}, eightBit());
    EXPECT_TRUE(sector.sampleFlags.empty());
    // The marker's slot repeats the values of the sample before it, so this entry for slot 1 is
    // what tells it from a real reading.
    EXPECT_EQ(sector.magMarkers.count(1), 1u);
}

TEST(AccelSector, ClearedValidityBitBlanksTheSectorWithoutFlags)
{
    const AccelSector sector = decode(test::slotBytes({S(100, 110, 120), R(30), S(90, 95, 99)}, false), eightBit(), false);
    EXPECT_FALSE(sector.valid);
    EXPECT_TRUE(sector.sampleFlags.empty());
    EXPECT_TRUE(sector.runs.empty());
    // The run of 30 becomes one blank slot and counts once, so the total is 3 rather than 1 + 30 +
    // 1 = 32.
    EXPECT_EQ(sector.sampleCount, 3u);
    EXPECT_EQ(sector.samples, std::vector<std::uint16_t>(9, 1));
}

TEST(AccelSector, AdjacentRunMarkersAreDamageUnlessTheFirstIsFull)
{
    const auto slots = [](std::uint32_t first) {
        return test::slotBytes({S(100, 110, 120), S(100, 110, 121), S(100, 110, 122), S(100, 110, 123), R(first), R(3)},
                               false);
    };
    const AccelSector shortFirst = decode(slots(100), eightBit());
    EXPECT_FALSE(shortFirst.valid);
    EXPECT_EQ(shortFirst.sampleFlags.at(4), SAMPLE_CONSECUTIVE_RUN);
    EXPECT_EQ(shortFirst.sampleFlags.at(5), SAMPLE_CONSECUTIVE_RUN);

    // 255 is the most a one-byte count can hold, so a longer still period has to go on in a second
    // marker.
    const AccelSector fullFirst = decode(slots(255), eightBit());
    EXPECT_TRUE(fullFirst.valid);
    EXPECT_TRUE(fullFirst.hasConsecutiveRuns);
    EXPECT_EQ(fullFirst.sampleCount, 4u + 255 + 3);
}

TEST(AccelSector, RunOfAnImplausibleSampleIsFlaggedInADamagedSector)
{
    // (250, 250, 250) at 2 g is over 3 g; the erased group makes the sector damaged.
    const AccelSector sector =
        decode({250, 250, 250, 0, 0, 9, 100, 110, 120, 255, 255, 255}, eightBit());
    EXPECT_EQ(sector.sampleFlags.at(1), SAMPLE_IMPLAUSIBLE_RUN);
    EXPECT_EQ(sector.sampleFlags.at(3), SAMPLE_ERASED);
    EXPECT_TRUE(sector.someErased);
    EXPECT_FALSE(sector.allErased);
    EXPECT_EQ(sector.sampleCount, 4u);
}

TEST(AccelSector, TrailingBytesShorterThanASampleAreIgnored)
{
    const AccelSector sector = decode({100, 110, 120, 7, 8}, eightBit());
    EXPECT_EQ(sector.slotCount(), 1u);
    EXPECT_EQ(sector.sampleCount, 1u);
    // Two bytes make no whole group, and a sector without groups must not pass for an erased one.
    EXPECT_FALSE(decode({7, 8}, eightBit()).allErased);
}

TEST(AccelSector, PayloadBeyondTheBufferIsNotRead)
{
    AccelSector sector;
    AccelSector::LoadParams params;
    // 252 bytes would be 84 groups, but only 3 bytes follow offset 3 in the buffer below, so the
    // buffer's end decides.
    params.payloadBytes = 252;
    sector.loadFromBytes({100, 110, 120, 100, 110, 120}, 3, params);
    EXPECT_EQ(sector.slotCount(), 1u);
    // The offset lies past the end, where an unsigned size minus offset would wrap to a huge
    // length. The same object is loaded again, so the slot from the first load has to go too.
    sector.loadFromBytes({100, 110, 120}, 10, params);
    EXPECT_EQ(sector.slotCount(), 0u);
}

AccelSectionSettings interleaved()
{
    AccelSectionSettings s = tenBit();
    s.interleavedMagnetometer = true;
    return s;
}

TEST(AccelSector, InterleavedGroupsSplitIntoAccelerometerAndMagnetometerSlots)
{
    // A0 M0 run(9) A1 M1 skipped: the magnetometer slots follow the run.
    const std::vector<std::uint8_t> bytes = {
        100, 110, 120, 0,  // A0 = (400, 440, 480)
        50,  60,  70,  0,  // M0
        0,   0,   0,   9,  // run of 9
        101, 110, 120, 0,  // A1
        51,  61,  71,  0x15,  // M1 with low bits 1, 1, 1
        1,   2,   3,   4,  // skipped
    };
    const AccelSector sector = decode(bytes, interleaved());
    // The run takes a slot in both lists, which keeps the two paired by index: A1 and M1 are both
    // slot 2.
    EXPECT_EQ(sector.samples, (std::vector<std::uint16_t>{400, 440, 480, 0, 0, 9, 404, 440, 480}));
    // X = 1023 - 4 b1 + low, Y = 4 b0 + low, Z = 4 b2 + low.
    EXPECT_EQ(sector.magSamples,
              (std::vector<std::uint16_t>{1023 - 240, 200, 280, 0, 0, 9, 1023 - 244 + 1, 205, 285}));
    // Only accelerometer slots are counted: 1 + 9 + 1 = 11.
    EXPECT_EQ(sector.sampleCount, 11u);
}

TEST(AccelSector, InterleavedSectorOfRunMarkersStaysInBounds)
{
    // Markers keep the accelerometer's turn: 62 groups give 62 accelerometer slots, not 31.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 62; ++i)
        bytes.insert(bytes.end(), {0, 0, 0, 255});
    const AccelSector sector = decode(bytes, interleaved());
    EXPECT_TRUE(sector.valid);
    EXPECT_EQ(sector.slotCount(), 62u);
    EXPECT_EQ(sector.sampleCount, 62u * 255);
}

}  // namespace
}  // namespace kiv
