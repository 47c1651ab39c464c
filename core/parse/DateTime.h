#pragma once
// Calendar value used for every time in the program: recording start and stop, file
// writing, log records and day boundaries. All values are local wall-clock time.
//
// The fields are public and are not kept consistent: a value read from a file may hold a
// minute of 75 and carries it unchanged until arithmetic validates it. The default value
// 1900-01-01 00:00:00.000 also means "unknown".

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

class DateTime {
public:
    DateTime() = default;
    constexpr DateTime(int year, int month, int day, int hour, int minute, int second)
        : year(year), month(month), day(day), hour(hour), minute(minute), second(second)
    {
    }

    // Device byte layout: year - 1900, month, day, hour, minute, second. The millisecond
    // is kept.
    void setFromDeviceBytes(const std::uint8_t bytes[6]);
    std::vector<std::uint8_t> toDeviceBytes() const;

    // The PC's local time, or what the installed source says it is.
    void setToNow();
    // What setToNow takes the time from; null restores the PC's clock. A program whose runs must
    // not depend on the day, the hour or the time zone they run in (the link simulation, which
    // runs a road in virtual time) installs its own while nothing else runs. Whatever the
    // program asks of the time then comes from that source: the time it sets a logger's clock
    // to, the age of a logger's clock, a start date in the future.
    using NowSource = DateTime (*)();
    static void setNowSource(NowSource source);

    // Arithmetic validates day, month and year (in that order, with the calendar library's
    // exceptions) and then normalises every field. Adding zero checks nothing.
    void addSeconds(int seconds);
    void addMilliseconds(int milliseconds);
    // Whole seconds to `other`, milliseconds ignored; positive when `other` is later.
    std::int64_t secondsUntil(const DateTime& other) const;
    std::int64_t millisecondsUntil(const DateTime& other) const;
    // Monday 0 ... Sunday 6.
    int dayOfWeek() const;
    // Days since 1899-12-30 00:00:00 with the time of day as fraction.
    double toDayNumber() const;

    // "YYYY-MM-DD hh:mm:ss"
    std::string toString() const;
    // "YYYY-MM-DD hh:mm:ss.mmm"
    std::string toStringWithMilliseconds() const;

    // Every field in range (hour 0-23, minute and second 0-59, millisecond ignored) and the
    // date a real calendar day of the years 1400-9999: arithmetic on it cannot throw.
    bool isValidCalendarTime() const;

    bool operator==(const DateTime&) const = default;

    std::int32_t year = 1900;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
};

}  // namespace kiv
