/*
 * Puts a range check between 64-bit second counts and the 32-bit calendar arithmetic, so an
 * oversized count throws before the date-time is changed.
 */
#include "core/parse/SectionTime.h"

#include <limits>
#include <stdexcept>

namespace kiv::section_time {

namespace {
constexpr int kEpochYear = 2017;
}  // namespace

DateTime pageClockEpoch()
{
    return DateTime(kEpochYear, 1, 1, 0, 0, 0);
}

std::int32_t checkedSeconds(std::int64_t seconds)
{
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range("Time span out of range");
    return static_cast<std::int32_t>(seconds);
}

void addSeconds(DateTime& t, std::int64_t seconds)
{
    t.addSeconds(checkedSeconds(seconds));
}

std::int64_t secondOfDay(const DateTime& t)
{
    // Whole seconds since midnight, ignoring any fraction: 01:02:03 gives 3600 + 120 + 3 = 3723.
    return static_cast<std::int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
}

}  // namespace kiv::section_time
