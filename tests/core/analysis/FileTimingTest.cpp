/*
 * Checks how a recording's start time and length are split into calendar days and clock hours. A
 * table of recordings goes through one parameterised test that compares day bounds, hour bounds
 * and the lengths of the cut pieces; separate tests cover input that set() ignores, a repeated
 * set(), clear() and day indexes out of range. Positions are seconds from the start of the
 * recording with both ends included, so a first day of 86400 seconds ends at 86399.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/analysis/FileTiming.h"

namespace kiv {
namespace {

using Bounds = std::pair<std::uint32_t, std::uint32_t>;

struct DaysCase {
    const char* name;
    DateTime start;
    std::uint32_t seconds;
    std::vector<Bounds> days;
    std::uint32_t firstDayLength;
    // Seconds from the end of the recording to the next midnight: 36000 s from 22:30 end at 08:30,
    // which leaves 86400 - 30600 = 55800.
    std::int32_t endGap;
    std::uint32_t firstHourLength;
    std::uint32_t lastHourLength;
    // Clock hours touched, not blocks of 3600 s: the 20 minutes from 10:50 to 11:10 count as 2.
    std::vector<std::uint32_t> hoursPerDay;
    std::vector<std::vector<Bounds>> hours;  // of the first day, and of the last day when it differs
};

class RecordingDaysTable : public testing::TestWithParam<DaysCase> {};

TEST_P(RecordingDaysTable, SplitsIntoDaysAndHours)
{
    const DaysCase& c = GetParam();
    FileTiming timing;
    // At a rate of 1 the sample count equals the seconds of the table.
    timing.set(c.seconds, 1, c.start);
    const RecordingDays& d = timing.days;
    ASSERT_FALSE(d.empty);
    EXPECT_EQ(timing.start, c.start);
    // Must stop the test on a mismatch, because the loop indexes the day vectors by the table's
    // size.
    ASSERT_EQ(d.getDayCount(), c.days.size());
    for (std::size_t i = 0; i < c.days.size(); ++i) {
        EXPECT_EQ(d.dayStarts[i], c.days[i].first) << "day " << i;
        EXPECT_EQ(d.dayEnds[i], c.days[i].second) << "day " << i;
        EXPECT_EQ(d.getHoursInDay(i), c.hoursPerDay[i]) << "day " << i;
    }
    EXPECT_EQ(d.firstDayLength, c.firstDayLength);
    EXPECT_EQ(d.endGap, c.endGap);
    EXPECT_EQ(d.firstHourLength, c.firstHourLength);
    EXPECT_EQ(d.lastHourLength, c.lastHourLength);
    for (std::size_t h = 0; h < c.hours[0].size(); ++h)
        EXPECT_EQ(d.getHourBounds(0, static_cast<std::uint32_t>(h)), c.hours[0][h]) << "hour " << h;
    if (c.hours.size() > 1) {
        const std::size_t last = c.days.size() - 1;
        // In LateEveningStart the last day has 9 hours, so index 8 is read, which starts at 5400 +
        // 8 * 3600 = 34200.
        const std::uint32_t lastHour = d.getHoursInDay(last) - 1;
        EXPECT_EQ(d.getHourBounds(last, lastHour), c.hours[1][0]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RecordingDaysTable,
    testing::Values(
        DaysCase{"TwoFullDaysFromMidnight", DateTime(2026, 3, 2, 0, 0, 0), 172800, {{0, 86399}, {86400, 172799}},
                 86400, 0, 3600, 3600, {24, 24}, {{{0, 3599}, {3600, 7199}}, {{169200, 172799}}}},
        DaysCase{"LateEveningStart", DateTime(2026, 3, 2, 22, 30, 0), 36000, {{0, 5399}, {5400, 35999}}, 5400,
                 55800, 1800, 1800, {2, 9}, {{{0, 1799}, {1800, 5399}}, {{34200, 35999}}}},
        DaysCase{"EndsWithinItsFirstHour", DateTime(2026, 3, 2, 10, 15, 0), 600, {{0, 599}}, 600,
                 86400 - 36900 - 600, 600, 600, {1}, {{{0, 599}}}},
        DaysCase{"ShortDayCrossingAnHour", DateTime(2026, 3, 2, 10, 50, 0), 1200, {{0, 1199}}, 1200,
                 86400 - 39000 - 1200, 600, 600, {2}, {{{0, 599}, {600, 1199}}}}),
    [](const testing::TestParamInfo<DaysCase>& info) { return info.param.name; });

TEST(FileTiming, CountsAndRatesWithoutAWholeSecondLeaveItUntouched)
{
    const DateTime start(2026, 3, 2, 8, 0, 0);
    struct Case {
        std::uint32_t count, rate;
    };
    // Fewer samples than the rate would make the last second -1, wrapped to about 136 years.
    for (const Case c : {Case{0, 20}, Case{2000, 0}, Case{19, 20}, Case{0, 0}}) {
        FileTiming timing;
        timing.set(c.count, c.rate, start);
        EXPECT_TRUE(timing.days.empty) << c.count << " at " << c.rate;
        EXPECT_EQ(timing.days.getDayCount(), 0u);
        EXPECT_EQ(timing.start, DateTime());
    }
    FileTiming timing;
    // Exactly one second of samples is the least that is accepted; its only day then runs from
    // second 0 to second 0.
    timing.set(20, 20, start);
    ASSERT_EQ(timing.days.getDayCount(), 1u);
    EXPECT_EQ(timing.days.dayEnds[0], 0u);
}

TEST(FileTiming, AStartThatIsNoCalendarTimeLeavesItUntouched)
{
    FileTiming timing;
    // The count and rate alone would give a valid hour, so only minute 75 can cause the refusal.
    timing.set(72000, 20, DateTime(2026, 3, 2, 8, 75, 0));
    EXPECT_TRUE(timing.days.empty);
}

TEST(FileTiming, LaterSetReplacesTheDaysAndClearForgetsThem)
{
    FileTiming timing;
    timing.set(3 * 86400 * 10, 10, DateTime(2026, 3, 2, 0, 0, 0));
    EXPECT_EQ(timing.days.getDayCount(), 3u);
    timing.set(20 * 3600, 20, DateTime(2026, 3, 2, 12, 0, 0));
    EXPECT_EQ(timing.days.getDayCount(), 1u);
    timing.days.clear();
    EXPECT_EQ(timing.days.getDayCount(), 0u);
    // clear() drops the days but keeps the last second of the latest set(), 72000 / 20 - 1.
    EXPECT_EQ(timing.days.lastSecond, 3599u);
}

TEST(RecordingDays, DayIndexesOutsideTheRecordingAreRefused)
{
    RecordingDays days;
    EXPECT_EQ(days.getHoursInDay(0), 0u);
    EXPECT_THROW(days.getHourBounds(0, 0), RecordingDays::InvalidDayIndex);
    // build() takes the last second, not the length, so 86399 gives one whole day.
    days.build(86399, DateTime(2026, 3, 2, 0, 0, 0));
    EXPECT_EQ(days.getHoursInDay(1), 0u);
    EXPECT_THROW(days.getHourBounds(1, 0), RecordingDays::InvalidDayIndex);
    EXPECT_EQ(days.getHourBounds(0, 23), (Bounds{82800, 86399}));
}

}  // namespace
}  // namespace kiv
