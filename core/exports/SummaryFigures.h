#pragma once
// The figures of one day that the daily summaries write and the average valid-day summaries
// average: posture times (seconds), steps, transitions, activity score, sitting bouts and
// stepping bouts by duration and cadence.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kiv {

struct SummaryFigures {
    static constexpr std::size_t kBands = 5;

    // Their column titles, from "Total Num Steps" on.
    static void appendColumnTitles(std::vector<std::string>& titles, bool deviceEventColumns);

    void add(const SummaryFigures& other);
    // Means over n days: whole numbers for the counts, double precision for the rest.
    void divideBy(std::uint32_t n);
    // One cell per title, each followed by ";" but the last; times in minutes, "N/A" for a
    // posture the algorithm cannot tell.
    void write(std::ostream& out, bool lyingColumns, bool cyclingColumns, bool deviceEventColumns) const;

    std::uint32_t totalSteps = 0;
    std::uint32_t cyclingSteps = 0;
    double upright = 0.0;
    double standing = 0.0;
    double totalStepping = 0.0;
    double cycling = 0.0;
    double sitting = 0.0;
    double primaryLying = 0.0;
    double secondaryLying = 0.0;
    double nonWear = 0.0;
    double seatedTransport = 0.0;
    std::uint32_t sitToStand = 0;
    std::uint32_t standToSit = 0;
    double activityScore = 0.0;
    std::uint32_t sittingBouts30 = 0;
    std::uint32_t sittingBouts60 = 0;
    double sittingBoutTime30 = 0.0;
    double sittingBoutTime60 = 0.0;
    std::array<double, kBands> steppingTimeByBand{};
    std::array<std::uint32_t, kBands> stepsByBand{};
    double cadence75Time = 0.0;
    double cadence75LongTime = 0.0;
    std::uint32_t cadence75Steps = 0;
    std::uint32_t cadence75LongSteps = 0;
    double cadence100Time = 0.0;
    double cadence100LongTime = 0.0;
    std::uint32_t cadence100Steps = 0;
    std::uint32_t cadence100LongSteps = 0;
    std::uint32_t reminderBuzzes = 0;
    std::uint32_t selfMonitoring = 0;
};

}  // namespace kiv
