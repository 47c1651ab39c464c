#pragma once
// Date-time helpers shared by the summary-record sections: every time taken from a file
// is checked here before it enters calendar arithmetic, which would otherwise throw.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv::section_time {

// 2017-01-01 00:00:00.000, the zero of the summary loggers' page clocks.
DateTime pageClockEpoch();

// Adds a 64-bit count of seconds; a count beyond what the calendar arithmetic takes
// raises std::out_of_range like any other calendar range error.
void addSeconds(DateTime& t, std::int64_t seconds);

// Narrows a count of seconds taken from a file; out of range raises std::out_of_range.
std::int32_t checkedSeconds(std::int64_t seconds);

// hour × 3600 + minute × 60 + second.
std::int64_t secondOfDay(const DateTime& t);

}  // namespace kiv::section_time
