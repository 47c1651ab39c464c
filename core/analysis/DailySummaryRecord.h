#pragma once
// One calendar day of one recording as the daily summaries see it. Times in seconds.

#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct DailySummaryRecord {
    DateTime date;
    std::uint32_t duration = 0;
    std::uint32_t steps = 0;
    double uprightTime = 0.0;
    double steppingTime = 0.0;
    // Seated transport counts as sedentary.
    double sedentaryTime = 0.0;
    double primaryLyingTime = 0.0;
    double secondaryLyingTime = 0.0;
    double nonWearTime = 0.0;
    double stuckTime = 0.0;
    bool validDay = false;
};

}  // namespace kiv
