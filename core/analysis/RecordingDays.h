#pragma once
// A recording cut into calendar days and clock hours, in seconds from its first second.
// The inclination export walks it day by day and hour by hour.

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/parse/DateTime.h"

namespace kiv {

class RecordingDays {
public:
    class InvalidDayIndex : public std::runtime_error {
    public:
        InvalidDayIndex() : std::runtime_error("Invalid day index") {}
    };

    static constexpr std::int32_t kSecondsPerDay = 86400;
    static constexpr std::int32_t kSecondsPerHour = 3600;

    void build(std::uint32_t lastSecond, const DateTime& start);
    // Forgets the days; the other members keep their values.
    void clear();

    std::size_t getDayCount() const { return dayStarts.size(); }
    // Clock-hour slots of a day; 0 for a day the recording does not have.
    std::uint32_t getHoursInDay(std::size_t day) const;
    // First and last second of one hour slot of a day; throws InvalidDayIndex for a day the
    // recording does not have.
    std::pair<std::uint32_t, std::uint32_t> getHourBounds(std::size_t day, std::uint32_t hour) const;

    bool empty = true;
    std::uint32_t firstSecond = 0;
    std::uint32_t lastSecond = 0;
    DateTime start;
    std::vector<std::uint32_t> dayStarts;
    std::vector<std::uint32_t> dayEnds;
    std::int32_t startSecondOfDay = 0;
    std::uint32_t firstDayLength = 0;
    std::uint32_t lastDayLength = 0;
    std::int32_t endGap = 0;
    std::uint32_t firstHourOffset = 0;
    std::uint32_t firstHourLength = 0;
    std::uint32_t lastHourLength = 0;

private:
    void splitDays();
};

}  // namespace kiv
