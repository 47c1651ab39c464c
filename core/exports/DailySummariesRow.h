#pragma once
// One counted day of a recording in the daily summaries; durations in seconds.

#include <cstdint>

#include "core/exports/SummaryFigures.h"
#include "core/parse/DateTime.h"

namespace kiv {

struct DailySummariesRow {
    DateTime date;
    bool valid = false;
    bool inverted = false;
    double alignment = 1.0;
    std::uint32_t totalTime = 0;
    double dataErrors = 0.0;
    std::uint32_t steps = 0;
    SummaryFigures figures;
};

}  // namespace kiv
