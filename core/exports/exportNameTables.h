#pragma once
// Weekday and month names of the summary exports, the date cell they write, and the midnight
// their days count from.

#include <array>
#include <cstdint>
#include <string>

#include "core/parse/DateTime.h"

namespace kiv {

inline constexpr std::int32_t kSecondsPerDay = 86'400;

// Indexed by DateTime::dayOfWeek (Monday 0).
inline constexpr std::array<const char*, 7> WeekdayShortNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Indexed by month - 1.
inline constexpr std::array<const char*, 12> MonthShortNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

inline std::string weekdayName(const DateTime& date) { return WeekdayShortNames.at(date.dayOfWeek()); }

// "2 Mar 2026": day and year without zero fill.
inline std::string dayMonthYear(const DateTime& date)
{
    return std::to_string(date.day) + " " + MonthShortNames.at(date.month - 1) + " " + std::to_string(date.year);
}

// Midnight of `start`'s day (its milliseconds kept), `days` later.
inline DateTime midnightAfterDays(DateTime start, std::uint32_t days)
{
    start.hour = start.minute = start.second = 0;
    start.addSeconds(static_cast<std::int32_t>(days) * kSecondsPerDay);
    return start;
}

}  // namespace kiv
