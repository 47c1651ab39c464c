/*
 * Checks the decoding of two byte-stream formats, one made of two-byte pairs and one of eight-byte
 * records. Both can pack a stretch of equal periods into a single run entry. The tests pass bytes
 * directly to appendPairs or appendRecords and look at the records appended, and for the second
 * format also at the running total of seconds.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/parse/DatxDataSection_ROQ2.h"
#include "core/parse/DatxDataSection_ROQ3S.h"

using namespace kiv;

TEST(DatxDataSection_ROQ2, DecodesEachKindOfPair)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<int, int>> epochs;  // (upright, codeValue)
    };
    // A first byte of 253 or 254 starts a run, upright or not, whose length is the second byte; a
    // length of 0 adds nothing. Pairs with 0xFF in either place add nothing here. Otherwise the
    // top bit means not upright and the low bits give the code: 0x85 is not upright with code 5. A
    // byte of 1 reads as code 0.
    const Case cases[] = {
        {{253, 3}, {{1, 0}, {1, 0}, {1, 0}}},
        {{254, 2}, {{0, 0}, {0, 0}}},
        {{254, 0}, {}},
        {{0xFF, 5, 5, 0xFF}, {}},
        {{1, 0}, {{1, 0}}},
        {{0x85, 9}, {{0, 5}}},
        {{3, 0, 7}, {{1, 3}}},  // the odd trailing byte is not read
    };
    for (const Case& c : cases) {
        DatxDataSection_ROQ2 section;
        section.appendPairs(c.bytes);
        ASSERT_EQ(section.records.size(), c.epochs.size());
        for (std::size_t i = 0; i < c.epochs.size(); ++i) {
            EXPECT_EQ(section.records[i].upright, c.epochs[i].first);
            EXPECT_EQ(section.records[i].codeValue, c.epochs[i].second);
        }
    }
}

namespace {
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Eight zero bytes end the data, so an all-zero record cannot be stored.
const std::vector<std::uint8_t> kTerminator(8, 0);
}  // namespace

TEST(DatxDataSection_ROQ3S, DecodesPlainRecords)
{
    struct Case {
        std::uint8_t b0;
        int upright, steppingAtStart, steps;
    };
    // The low six bits are the steps, up to 63, and the top two bits choose posture and stepping:
    // 0x45 is 01 000101, upright, stepping at the start, 5 steps.
    const Case cases[] = {{0x45, 1, 1, 5}, {0x85, 0, 1, 5}, {0x00, 1, 0, 0}, {0x3F, 1, 0, 63}};
    for (const Case& c : cases) {
        DatxDataSection_ROQ3S section;
        section.appendRecords(concat({{c.b0, 12, 0x10, 0x00, 0x01, 0x01, 9, 9}, kTerminator}));
        ASSERT_EQ(section.records.size(), 1u);
        const RoqPeriodRecord& r = section.records[0];
        EXPECT_EQ(r.upright, c.upright);
        EXPECT_EQ(r.steppingAtStart, c.steppingAtStart);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_FLOAT_EQ(r.steppingSeconds, 1.2f);
        // Two little-endian words are added: 0x0010 + 0x0101 = 0x0111.
        EXPECT_EQ(r.absSumDiff, 0x10 + 0x101);
        EXPECT_EQ(r.periods, 1);
        // No input byte is 192, so a plain record gets this mean as a fixed value.
        EXPECT_EQ(r.meanZ, 192);
        EXPECT_EQ(section.totalSeconds, 15);
    }
}

TEST(DatxDataSection_ROQ3S, RunRecordIsFollowedByAPlainRecord)
{
    DatxDataSection_ROQ3S section;
    // The plain record ends in 1, which keeps it from looking like the terminator. The run gives
    // four periods and this record one: 5 * 15 = 75 s.
    section.appendRecords(concat({{253, 4, 1, 1, 120, 130, 200, 1}, {0, 0, 0, 0, 0, 0, 0, 1}, kTerminator}));
    ASSERT_EQ(section.records.size(), 2u);
    EXPECT_EQ(section.records[0].periods, 4);
    EXPECT_EQ(section.records[0].upright, 1);
    EXPECT_EQ(section.records[0].meanX, 120);
    EXPECT_EQ(section.records[0].meanY, 130);
    EXPECT_EQ(section.records[0].meanZ, 200);
    EXPECT_EQ(section.records[0].absSumDiff, 0);
    EXPECT_EQ(section.records[1].periods, 1);
    EXPECT_EQ(section.totalSeconds, 75);
}

TEST(DatxDataSection_ROQ3S, EndsAtTerminatorAndNeverReadsTheLastEightBytes)
{
    DatxDataSection_ROQ3S section;
    // The record after the first terminator must not appear, although it is well formed.
    section.appendRecords(concat({{1, 0, 0, 0, 0, 0, 0, 0}, kTerminator, {2, 0, 0, 0, 0, 0, 0, 0}, kTerminator}));
    EXPECT_EQ(section.records.size(), 1u);

    DatxDataSection_ROQ3S tail;
    // There is no terminator here. The second record starts at byte 8 of 16, inside the last eight
    // bytes, and is left undecoded.
    tail.appendRecords(concat({{1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}}));
    ASSERT_EQ(tail.records.size(), 1u);
    EXPECT_EQ(tail.records[0].steps, 1);
}

TEST(DatxDataSection_ROQ3S, RunWithoutItsFollowingRecordTakesNoStaleBytes)
{
    // A run whose following record is cut short: only the run is decoded.
    DatxDataSection_ROQ3S section;
    // The run starts at byte 8 of 19, ahead of the last eight bytes, so it is decoded. The three
    // bytes after it are too short for a record and must not be completed with leftovers from an
    // earlier one.
    section.appendRecords(concat({{5, 0, 0, 0, 0, 0, 0, 0}, {254, 2, 0, 0, 1, 2, 3, 0}, {7, 7, 7}}));
    ASSERT_EQ(section.records.size(), 2u);
    EXPECT_EQ(section.records[0].steps, 5);
    EXPECT_EQ(section.records[1].periods, 2);
    EXPECT_EQ(section.records[1].upright, 0);
    EXPECT_EQ(section.totalSeconds, 15 + 30);
}
