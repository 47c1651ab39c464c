/*
 * Converts the plain calendar fields to and from the calendar library, which does the date
 * arithmetic, and to device bytes and text. Arithmetic builds a library time from the fields, adds
 * to it and writes every field back, which is where odd values get normalised. Differences use the
 * library for the days only and work out the time of day themselves. Methods that need a date go
 * through validatedDate and throw on a bad one; the byte and text conversions accept any value.
 * The only shared state is the replaceable time source.
 */
#include "core/parse/DateTime.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <atomic>
#include <cstdio>

namespace kiv {

namespace {

constexpr int kDeviceYearBase = 1900;
constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
constexpr std::int64_t kMicrosecondsPerHour = 3'600'000'000LL;
constexpr std::int64_t kMicrosecondsPerMinute = 60'000'000LL;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000LL;
constexpr std::int64_t kSecondsPerHour = 3'600;
constexpr std::int64_t kSecondsPerMinute = 60;
// The years the calendar library takes.
constexpr int kFirstCalendarYear = 1400;
constexpr int kLastCalendarYear = 9999;

std::atomic<DateTime::NowSource> g_nowSource{nullptr};

// The calendar library checks each field on construction; building them one by one in this
// order decides which exception a value with several bad fields raises.
boost::gregorian::date validatedDate(const DateTime& t)
{
    // Out-of-range values become 0, which the library rejects. Without that, the narrowing cast
    // could wrap a bad value into a good one, such as day 65537 into day 1.
    const boost::gregorian::greg_day d(static_cast<unsigned short>(t.day < 1 || t.day > 31 ? 0 : t.day));
    const boost::gregorian::greg_month m(static_cast<unsigned short>(t.month < 1 || t.month > 12 ? 0 : t.month));
    const boost::gregorian::greg_year y(
        static_cast<unsigned short>(t.year < kFirstCalendarYear || t.year > kLastCalendarYear ? 0 : t.year));
    // This last step rejects days the month does not have, such as 30 February.
    return boost::gregorian::date(y, m, d);
}

std::int64_t timeOfDaySeconds(const DateTime& t)
{
    // The fields are not range-checked: 10:75:00 counts as 40500 seconds, the same as 11:15:00.
    return std::int64_t{t.hour} * kSecondsPerHour + std::int64_t{t.minute} * kSecondsPerMinute + t.second;
}

boost::posix_time::ptime toPtime(const DateTime& t)
{
    using namespace boost::posix_time;
    const std::int64_t ms = timeOfDaySeconds(t) * 1000 + t.millisecond;
    // A time of day beyond 24 hours carries into the date, so 23:75 becomes 00:15 on the next day.
    return ptime(validatedDate(t), milliseconds(ms));
}

void assignFrom(DateTime& t, const boost::posix_time::ptime& p)
{
    const auto date = p.date();
    const auto ymd = date.year_month_day();
    t.year = ymd.year;
    t.month = ymd.month;
    t.day = ymd.day;
    // Fractions below a millisecond are cut off, not rounded. The hour needs no modulo because the
    // library's time of day stays under 24 hours.
    const std::int64_t us = p.time_of_day().total_microseconds();
    t.hour = static_cast<int>(us / kMicrosecondsPerHour);
    t.minute = static_cast<int>((us / kMicrosecondsPerMinute) % 60);
    t.second = static_cast<int>((us / kMicrosecondsPerSecond) % 60);
    t.millisecond = static_cast<int>((us / 1000) % 1000);
}

std::int64_t daysBetween(const DateTime& from, const DateTime& to)
{
    // `from` is validated first, so its exception is the one raised when both dates are bad.
    const auto a = validatedDate(from);
    const auto b = validatedDate(to);
    return (b - a).days();
}

}  // namespace

void DateTime::setFromDeviceBytes(const std::uint8_t bytes[6])
{
    // One byte covers the years 1900 to 2155. Nothing is validated here, so a month of 0 or a
    // minute of 75 is stored as read.
    year = bytes[0] + kDeviceYearBase;
    month = bytes[1];
    day = bytes[2];
    hour = bytes[3];
    minute = bytes[4];
    second = bytes[5];
}

std::vector<std::uint8_t> DateTime::toDeviceBytes() const
{
    // Each field keeps its low eight bits only, so a year outside 1900 to 2155 does not survive
    // the round trip.
    return {static_cast<std::uint8_t>(year - kDeviceYearBase), static_cast<std::uint8_t>(month),
            static_cast<std::uint8_t>(day),  static_cast<std::uint8_t>(hour),
            static_cast<std::uint8_t>(minute), static_cast<std::uint8_t>(second)};
}

void DateTime::setToNow()
{
    // The pointer is loaded once, so a concurrent setNowSource(nullptr) cannot clear it between
    // the test and the call.
    if (const NowSource source = g_nowSource.load()) {
        *this = source();
        return;
    }
    assignFrom(*this, boost::posix_time::microsec_clock::local_time());
}

void DateTime::setNowSource(NowSource source) { g_nowSource.store(source); }

void DateTime::addSeconds(int seconds)
{
    // Returning early leaves invalid fields as they are, with neither exception nor normalisation.
    if (seconds == 0) {
        return;
    }
    assignFrom(*this, toPtime(*this) + boost::posix_time::seconds(seconds));
}

void DateTime::addMilliseconds(int milliseconds)
{
    if (milliseconds == 0) {
        return;
    }
    assignFrom(*this, toPtime(*this) + boost::posix_time::milliseconds(milliseconds));
}

std::int64_t DateTime::secondsUntil(const DateTime& other) const
{
    const std::int64_t days = daysBetween(*this, other);
    // From 23:59:50 to 00:00:10 on the next day is 86400 + (10 - 86390) = 20 seconds.
    return days * kSecondsPerDay + (timeOfDaySeconds(other) - timeOfDaySeconds(*this));
}

std::int64_t DateTime::millisecondsUntil(const DateTime& other) const
{
    const std::int64_t days = daysBetween(*this, other);
    // The millisecond difference may be negative: from 10.900 to 11.100 seconds is 1000 - 800 =
    // 200.
    return days * kMillisecondsPerDay + (timeOfDaySeconds(other) - timeOfDaySeconds(*this)) * 1000 +
           (std::int64_t{other.millisecond} - millisecond);
}

int DateTime::dayOfWeek() const
{
    const int sundayFirst = validatedDate(*this).day_of_week().as_number();
    // The library counts from Sunday = 0, so Sunday gives 6 and Monday (1 + 6) % 7 = 0.
    return (sundayFirst + 6) % 7;
}

double DateTime::toDayNumber() const
{
    const DateTime epoch(1899, 12, 30, 0, 0, 0);
    const std::int64_t s = epoch.secondsUntil(*this);
    // Quotient and remainder have the same sign, so their sum also holds before the epoch:
    // 1899-12-29 18:00 gives 0 and -21600, or -0.25. 1900-01-01 12:00 gives 2.5.
    const std::int64_t wholeDays = s / kSecondsPerDay;
    const std::int64_t rest = s % kSecondsPerDay;
    return static_cast<double>(wholeDays) + static_cast<double>(rest) / kSecondsPerDay +
           static_cast<double>(millisecond) / kMillisecondsPerDay;
}

bool DateTime::isValidCalendarTime() const
{
    // These checks have to precede the month lookup, which needs a real month and a year that fits
    // its unsigned short parameter.
    if (year < kFirstCalendarYear || year > kLastCalendarYear || month < 1 || month > 12 || day < 1 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    return day <= boost::gregorian::gregorian_calendar::end_of_month_day(
                      static_cast<unsigned short>(year), static_cast<unsigned short>(month));
}

std::string DateTime::toString() const
{
    // Fields may hold any int: ten digits for the year, five fields of up to 11 characters, five
    // separators and the terminator make 71.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%u-%02d-%02d %02d:%02d:%02d", static_cast<unsigned>(year), month, day,
                  hour, minute, second);
    return buffer;
}

std::string DateTime::toStringWithMilliseconds() const
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, ".%03d", millisecond);
    return toString() + buffer;
}

}  // namespace kiv
