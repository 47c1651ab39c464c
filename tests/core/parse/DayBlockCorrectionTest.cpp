/*
 * Checks how time corrections, keyed by page number, are spread over a list of event records that
 * last 15 s by default. Pages are grouped into blocks that end near midnight; the corrections of
 * one block are summed and applied in the next block at a stretch of idle records. A positive sum
 * lengthens a record or adds a gap record at the end, a negative one shortens and removes records.
 * The list is changed in place, so indexes after a removal shift down.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/parse/DayBlockCorrection.h"
#include "core/parse/Roq8EventRecord.h"

using namespace kiv;

namespace {
constexpr std::int64_t kRecordsPerPage = 17;
// A page covers 17 * 15 = 255 s, and 86400 / 255 = 338.8, so 338 whole pages fit before midnight
// and the next block starts at record 5746.
constexpr std::size_t kFirstBlockStart = 338 * kRecordsPerPage;  // start at midnight

// `count` busy records with `idle` idle ones from `idleFrom` on; durations carry the index
// so that removals show.
std::vector<Roq8EventRecord> records(std::size_t count, std::size_t idleFrom, std::size_t idle)
{
    std::vector<Roq8EventRecord> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A zero absSumDiff makes a record idle; 5 makes it busy.
        out[i].absSumDiff = (i >= idleFrom && i < idleFrom + idle) ? 0 : 5;
        out[i].temperature = static_cast<std::uint16_t>(i % 1000);
    }
    return out;
}
}  // namespace

// The tenth idle record takes the change. A sum of -40 removes two records (30 s) and shortens
// that one from 15 to 5; 12 + 8 lengthens it to 35. The entry at page 339 is needed even when it
// is 0, because the sum of the last block is not applied. In the gap case the start is at 76500 s,
// leaving 38 whole pages: the next block would begin at record 646, past the 600 present.
TEST(DayBlockCorrection, AppliesEachBlockSumInTheNextBlock)
{
    struct Case {
        const char* name;
        std::int64_t startSecondOfDay;
        std::size_t count, idleFrom, idle;
        std::map<std::uint32_t, std::int32_t> corrections;
        std::size_t expectedCount;
        std::size_t changedIndex;  // record whose duration changes (after removals)
        std::int32_t expectedDuration;
    };
    const Case cases[] = {
        {"shortfall of 40 s takes two idle records and 10 s", 0, kFirstBlockStart + 40, kFirstBlockStart, 12,
         {{5, -40}, {339, 1}}, kFirstBlockStart + 38, kFirstBlockStart + 7, 5},
        {"excess goes to the tenth idle record", 0, kFirstBlockStart + 40, kFirstBlockStart + 3, 10,
         {{5, 12}, {6, 8}, {339, 0}}, kFirstBlockStart + 40, kFirstBlockStart + 12, 35},
        {"excess after the end becomes a gap record", 300 * 255, 600, 0, 0, {{10, 20}, {40, 5}}, 601, 600, 20},
        {"empty blocks are passed one by one", 0, kFirstBlockStart + 40, kFirstBlockStart, 10,
         {{5, 20}, {700, 1}}, kFirstBlockStart + 40, kFirstBlockStart + 9, 35},
        {"the last block's sum is never applied", 0, 100, 0, 100, {{5, 10}, {6, -30}}, 100, 0, 15},
        {"too short an idle stretch for the shortfall changes nothing", 0, kFirstBlockStart + 40,
         kFirstBlockStart, 10, {{5, -300}, {339, 0}}, kFirstBlockStart + 40, kFirstBlockStart + 9, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = records(c.count, c.idleFrom, c.idle);
        DayBlockCorrection::apply(list, c.corrections, c.startSecondOfDay, kRecordsPerPage);
        // Stops here on a wrong size, because the index below may lie past the end.
        ASSERT_EQ(list.size(), c.expectedCount);
        EXPECT_EQ(list[c.changedIndex].duration, c.expectedDuration);
    }
}

TEST(DayBlockCorrection, ShortfallRemovesTheRecordsJustBeforeTheIdleEnd)
{
    auto list = records(kFirstBlockStart + 40, kFirstBlockStart, 12);
    DayBlockCorrection::apply(list, {{5, -40}, {339, 1}}, 0, kRecordsPerPage);
    // Records R+7 and R+8 went; R+9 (temperature marks the original index) follows R+6.
    EXPECT_EQ(list[kFirstBlockStart + 6].temperature, (kFirstBlockStart + 6) % 1000);
    EXPECT_EQ(list[kFirstBlockStart + 7].temperature, (kFirstBlockStart + 9) % 1000);
}

TEST(DayBlockCorrection, GapRecordCopiesTheLastRecord)
{
    // The records are all busy, so there is no idle stretch to use. The mark on the last one shows
    // where the added record gets its values from.
    auto list = records(600, 0, 0);
    list.back().averageX = 99;
    DayBlockCorrection::apply(list, {{10, 20}, {40, 5}}, 300 * 255, kRecordsPerPage);
    ASSERT_EQ(list.size(), 601u);
    EXPECT_EQ(list.back().gapFlag, 1);
    EXPECT_EQ(list.back().averageX, 99);
}
