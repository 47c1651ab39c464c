/*
 * Exercises DateTime through small tables of cases: text output, validation, adding, differences,
 * weekday, day number and the six device bytes. A DateTime can hold fields that are no real time,
 * such as month 13 or minute 75, and the tests pin down that they are rejected or normalised only
 * when something is calculated from them. The helper at() builds such values, and thrownText()
 * turns a thrown range error into text that a table row can state.
 */
#include "core/parse/DateTime.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace kiv {
namespace {

// Out-of-range fields must pass through here unchecked, because the invalid cases are built with
// it. Milliseconds are set afterwards, as the constructor call takes only six fields.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    DateTime t(y, mo, d, h, mi, s);
    t.millisecond = ms;
    return t;
}

// Boost's calendar exceptions derive from std::out_of_range, so what() gives the validation
// message. An operation that throws nothing yields an empty text, which matches no expected
// message; another exception type escapes and fails the test.
std::string thrownText(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}

TEST(DateTimeTest, DefaultValuePrintsAsUnknownTime)
{
    const DateTime t;
    EXPECT_EQ(t.toString(), "1900-01-01 00:00:00");
    EXPECT_EQ(t.toStringWithMilliseconds(), "1900-01-01 00:00:00.000");
    EXPECT_EQ(at(2021, 3, 7, 9, 5, 0, 42).toStringWithMilliseconds(), "2021-03-07 09:05:00.042");
}

struct InvalidCase {
    DateTime value;
    const char* text;
};

TEST(DateTimeTest, ArithmeticValidatesDayThenMonthThenYearThenMonthEnd)
{
    // Rows with several bad fields fix the order of the checks. For 1200-13-00 the day, month and
    // year are all wrong and the day is reported; with day 5 the month comes before the year.
    // 2021-02-30 passes every single-field check and fails only against the length of February.
    const InvalidCase cases[] = {
        {at(2021, 13, 32), "Day of month value is out of range 1..31"},
        {at(1200, 13, 0), "Day of month value is out of range 1..31"},
        {at(1200, 13, 5), "Month number is out of range 1..12"},
        {at(1200, 0, 5), "Month number is out of range 1..12"},
        {at(1399, 12, 31), "Year is out of valid range: 1400..9999"},
        {at(10000, 1, 1), "Year is out of valid range: 1400..9999"},
        {at(2021, 2, 30), "Day of month is not valid for year"},
        {at(2021, 4, 31), "Day of month is not valid for year"},
    };
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.value.toString());
        // The other operand of the differences is valid, so an exception can only come from the
        // case's value, whether it is the object or the argument.
        const DateTime good(2021, 1, 1, 0, 0, 0);
        EXPECT_EQ(thrownText([&] { DateTime t = c.value; t.addSeconds(1); }), c.text);
        EXPECT_EQ(thrownText([&] { DateTime t = c.value; t.addMilliseconds(-1); }), c.text);
        EXPECT_EQ(thrownText([&] { (void)c.value.secondsUntil(good); }), c.text);
        EXPECT_EQ(thrownText([&] { (void)good.millisecondsUntil(c.value); }), c.text);
        EXPECT_EQ(thrownText([&] { (void)c.value.dayOfWeek(); }), c.text);
        EXPECT_EQ(thrownText([&] { (void)c.value.toDayNumber(); }), c.text);
    }
}

TEST(DateTimeTest, ValidationRaisesTheCalendarLibrarysExceptionTypes)
{
    DateTime badDay = at(2021, 1, 0);
    DateTime badMonth = at(2021, 13, 1);
    DateTime badYear = at(1000, 1, 1);
    // 2021 is no leap year, so 29 February raises the same type as day 0, though with a different
    // message.
    DateTime pastMonthEnd = at(2021, 2, 29);
    EXPECT_THROW(badDay.addSeconds(1), boost::gregorian::bad_day_of_month);
    EXPECT_THROW(badMonth.addSeconds(1), boost::gregorian::bad_month);
    EXPECT_THROW(badYear.addSeconds(1), boost::gregorian::bad_year);
    EXPECT_THROW(pastMonthEnd.addSeconds(1), boost::gregorian::bad_day_of_month);
}

TEST(DateTimeTest, AddingZeroNeitherChangesNorChecks)
{
    DateTime t = at(2021, 13, 1, 10, 75, 0);
    const DateTime before = t;
    EXPECT_NO_THROW(t.addSeconds(0));
    EXPECT_NO_THROW(t.addMilliseconds(0));
    EXPECT_EQ(t, before);
    // The same value throws as soon as the amount is not zero, which shows that the calls above
    // returned before validating.
    EXPECT_THROW(t.addSeconds(1), boost::gregorian::bad_month);
}

struct AddCase {
    DateTime start;
    int seconds;
    int milliseconds;
    DateTime expected;
};

TEST(DateTimeTest, AddingRollsOverAndNormalisesTimeFields)
{
    // Starting at 23:59:59 on 28 February 2020, 86,401 seconds are one second to the 29th and a
    // full day to 1 March. In the last row 1500 ms plus one second becomes 2 s and 500 ms in
    // addSeconds itself, since the following addMilliseconds(0) changes nothing.
    const AddCase cases[] = {
        {at(2020, 2, 28, 23, 59, 59), 1, 0, at(2020, 2, 29)},
        {at(2020, 2, 28, 23, 59, 59), 86'401, 0, at(2020, 3, 1)},
        {at(2021, 2, 28, 23, 59, 59), 1, 0, at(2021, 3, 1)},
        {at(2021, 1, 1), -1, 0, at(2020, 12, 31, 23, 59, 59)},
        {at(2021, 1, 1, 10, 75, 0), 1, 0, at(2021, 1, 1, 11, 15, 1)},
        {at(2021, 1, 1, 0, 0, 0, 999), 0, 1, at(2021, 1, 1, 0, 0, 1, 0)},
        {at(2021, 1, 1, 0, 0, 0, 500), 0, -501, at(2020, 12, 31, 23, 59, 59, 999)},
        {at(2021, 1, 1, 0, 0, 0, 1500), 1, 0, at(2021, 1, 1, 0, 0, 2, 500)},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.start.toStringWithMilliseconds());
        DateTime t = c.start;
        t.addSeconds(c.seconds);
        t.addMilliseconds(c.milliseconds);
        EXPECT_EQ(t, c.expected) << t.toStringWithMilliseconds();
    }
}

struct DifferenceCase {
    DateTime from;
    DateTime to;
    std::int64_t seconds;
    std::int64_t milliseconds;
};

TEST(DateTimeTest, SecondsIgnoreMillisecondsWhereMillisecondsCountThem)
{
    // From 0.900 s to 1.100 s the second fields differ by 1 while only 200 ms pass. 10:75 and
    // 11:15 are the same moment, so both differences are 0. The last row spans all valid years and
    // needs 64 bits even in seconds.
    const DifferenceCase cases[] = {
        {at(2021, 1, 1, 0, 0, 0, 900), at(2021, 1, 1, 0, 0, 1, 100), 1, 200},
        {at(2021, 1, 1, 0, 0, 1, 100), at(2021, 1, 1, 0, 0, 0, 900), -1, -200},
        {at(2020, 2, 28), at(2020, 3, 1), 2 * 86'400, 2 * 86'400'000LL},
        {at(2021, 1, 1, 10, 75, 0), at(2021, 1, 1, 11, 15, 0), 0, 0},
        {at(1400, 1, 1), at(9999, 12, 31, 23, 59, 59), 271'389'743'999LL, 271'389'743'999'000LL},
    };
    for (const DifferenceCase& c : cases) {
        SCOPED_TRACE(c.from.toStringWithMilliseconds() + " -> " + c.to.toStringWithMilliseconds());
        EXPECT_EQ(c.from.secondsUntil(c.to), c.seconds);
        EXPECT_EQ(c.from.millisecondsUntil(c.to), c.milliseconds);
    }
}

TEST(DateTimeTest, WeekdayStartsOnMonday)
{
    EXPECT_EQ(at(2021, 3, 8).dayOfWeek(), 0);
    EXPECT_EQ(at(2021, 3, 9).dayOfWeek(), 1);
    EXPECT_EQ(at(2021, 3, 7).dayOfWeek(), 6);
}

TEST(DateTimeTest, DayNumberCountsFromEndOf1899)
{
    // Day 0 is midnight on 1899-12-30. The time of day counts forward before that date too: 18:00
    // on the 29th is -1 + 0.75 = -0.25.
    struct {
        DateTime t;
        double day;
    } const cases[] = {
        {at(1899, 12, 30, 12, 0, 0), 0.5},
        {at(1900, 1, 1), 2.0},
        {at(1899, 12, 31, 6, 0, 0), 1.25},
        {at(1899, 12, 29, 18, 0, 0), -0.25},
        {at(1900, 1, 1, 0, 0, 0, 432), 2.0 + 432.0 / 86'400'000},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.t.toDayNumber(), c.day) << c.t.toString();
    }
}

TEST(DateTimeTest, DeviceBytesAreYearSince1900AndFields)
{
    struct {
        DateTime t;
        std::vector<std::uint8_t> bytes;
    } const cases[] = {
        {at(2021, 3, 7, 9, 5, 1), {121, 3, 7, 9, 5, 1}},
        {at(2200, 12, 31, 23, 59, 59), {44, 12, 31, 23, 59, 59}},
        {at(1900, 1, 1), {0, 1, 1, 0, 0, 0}},
        {at(1899, 1, 1), {255, 1, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.t.toDeviceBytes(), c.bytes) << c.t.toString();
    }

    DateTime back;
    // The six bytes carry no milliseconds, so reading them must leave this field as it was.
    back.millisecond = 321;
    const std::uint8_t bytes[6] = {155, 12, 31, 23, 59, 58};
    back.setFromDeviceBytes(bytes);
    DateTime expected = at(2055, 12, 31, 23, 59, 58, 321);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back.toDeviceBytes(), std::vector<std::uint8_t>(bytes, bytes + 6));
}

TEST(DateTimeTest, NowIsAValidCalendarTime)
{
    DateTime now;
    now.setToNow();
    EXPECT_TRUE(now.isValidCalendarTime());
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

}  // namespace
}  // namespace kiv
