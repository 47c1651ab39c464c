/*
 * Cuts a recording into days at midnight and into slots at clock hours, counting seconds from its
 * start. build works out the first day's length, splitDays derives the day bounds and the gap to
 * the closing midnight from it, and build then needs that gap for the last hour's length, so the
 * order is fixed. The hour queries read these stored values and are meaningful only after build.
 * getHourBounds checks the day but not the hour, so callers keep the hour below getHoursInDay.
 */
#include "core/analysis/RecordingDays.h"

#include <algorithm>

namespace kiv {

void RecordingDays::build(std::uint32_t last, const DateTime& startTime)
{
    dayStarts.clear();
    dayEnds.clear();
    empty = false;
    firstSecond = 0;
    lastSecond = last;
    start = startTime;

    // Example used below: a start at 22:30:00 gives 81000, which leaves 5400 seconds of the first
    // day.
    startSecondOfDay = start.hour * kSecondsPerHour + start.minute * 60 + start.second;
    const std::uint64_t length = std::uint64_t{last} + 1;
    const std::uint64_t rest = static_cast<std::uint64_t>(kSecondsPerDay - startSecondOfDay);
    firstDayLength = static_cast<std::uint32_t>(startSecondOfDay == 0 ? std::min<std::uint64_t>(length, kSecondsPerDay)
                                                                      : std::min(rest, length));
    splitDays();

    const auto r = static_cast<std::uint32_t>(startSecondOfDay % kSecondsPerHour);
    firstHourOffset = r;
    // When the recording ends inside its first clock hour, the first and last hour are the same
    // slot and both take the full length.
    if (kSecondsPerHour - r <= length) {
        firstHourLength = kSecondsPerHour - r;
        // A gap of whole hours gives 3600, a full last hour. A gap of 78200 seconds leaves 2600
        // after whole hours, so the last hour has 1000.
        lastHourLength = static_cast<std::uint32_t>(kSecondsPerHour - endGap % kSecondsPerHour);
    } else {
        firstHourLength = static_cast<std::uint32_t>(length);
        lastHourLength = static_cast<std::uint32_t>(length);
    }
}

void RecordingDays::splitDays()
{
    if (empty)
        return;
    const std::uint64_t length = std::uint64_t{lastSecond} + 1;
    std::vector<std::uint64_t> boundaries;
    // Boundaries are the midnights inside the recording. Offset 0 is one only when the first day
    // is a full 86400 seconds; a recording that ends within a shorter first day has none.
    if (firstDayLength == static_cast<std::uint32_t>(kSecondsPerDay)) {
        for (std::uint64_t b = 0; b < length; b += kSecondsPerDay)
            boundaries.push_back(b);
    } else if (firstDayLength != length) {
        for (std::uint64_t b = firstDayLength; b < length; b += kSecondsPerDay)
            boundaries.push_back(b);
    }

    if (boundaries.empty()) {
        dayStarts.push_back(0);
        dayEnds.push_back(lastSecond);
        lastDayLength = firstDayLength;
        endGap = kSecondsPerDay - startSecondOfDay - static_cast<std::int32_t>(firstDayLength);
        return;
    }
    // A partial first day lies before the first boundary and needs its own entry. In the example
    // 100000 seconds give the days 0 to 5399, 5400 to 91799 and 91800 to 99999.
    if (firstDayLength != static_cast<std::uint32_t>(kSecondsPerDay)) {
        dayStarts.push_back(0);
        dayEnds.push_back(static_cast<std::uint32_t>(boundaries.front() - 1));
    }
    for (std::size_t k = 0; k < boundaries.size(); ++k) {
        dayStarts.push_back(static_cast<std::uint32_t>(boundaries[k]));
        dayEnds.push_back(k + 1 < boundaries.size() ? static_cast<std::uint32_t>(boundaries[k + 1] - 1) : lastSecond);
    }
    lastDayLength = static_cast<std::uint32_t>(length - boundaries.back());
    endGap = kSecondsPerDay - static_cast<std::int32_t>(lastDayLength);
}

void RecordingDays::clear()
{
    dayStarts.clear();
    dayEnds.clear();
}

std::uint32_t RecordingDays::getHoursInDay(std::size_t day) const
{
    if (day >= dayStarts.size())
        return 0;
    const std::uint32_t length = dayEnds[day] - dayStarts[day] + 1;
    const bool shortFirst = day == 0 && firstHourLength < static_cast<std::uint32_t>(kSecondsPerHour);
    const bool shortLast = day + 1 == dayStarts.size() && lastHourLength < static_cast<std::uint32_t>(kSecondsPerHour);
    // Even a day of an hour or less can touch two clock hours: 1800 seconds from 10:50 have offset
    // 3000, and 3000 + 1800 passes 3600.
    if (length <= static_cast<std::uint32_t>(kSecondsPerHour))
        return shortFirst && firstHourOffset + length > static_cast<std::uint32_t>(kSecondsPerHour) ? 2 : 1;
    // The partial hours are taken off first and then counted as one slot each: a last day of 8200
    // seconds with a last hour of 1000 has 2 + 1 slots.
    const std::uint32_t whole = (length - (shortFirst ? firstHourLength : 0) - (shortLast ? lastHourLength : 0)) /
                                static_cast<std::uint32_t>(kSecondsPerHour);
    return whole + (shortFirst ? 1 : 0) + (shortLast ? 1 : 0);
}

std::pair<std::uint32_t, std::uint32_t> RecordingDays::getHourBounds(std::size_t day, std::uint32_t hour) const
{
    if (day >= dayStarts.size())
        throw InvalidDayIndex();
    constexpr auto kHour = static_cast<std::uint32_t>(kSecondsPerHour);
    if (dayEnds[day] - dayStarts[day] == static_cast<std::uint32_t>(kSecondsPerDay - 1)) {
        const std::uint32_t first = dayStarts[day] + kHour * hour;
        return {first, first + kHour - 1};
    }
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // Only day 0 can begin in the middle of an hour, so its slot 0 may be short and later slots
    // shift by that length: from 22:30, slot 0 is 0 to 1799 and slot 1 is 1800 to 5399.
    if (day == 0) {
        first = hour == 0 ? firstSecond : firstSecond + firstHourLength + kHour * (hour - 1);
        last = hour == 0 ? firstSecond + firstHourLength - 1 : first + kHour - 1;
    } else {
        first = dayStarts[day] + kHour * hour;
        last = first + kHour - 1;
    }
    // Cuts the final slot at the end of the recording: 99000 to 102599 becomes 99000 to 99999.
    return {first, std::min(last, lastSecond)};
}

}  // namespace kiv
