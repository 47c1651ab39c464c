#pragma once
// One recording in the average valid-day summaries: its identity, how many of its counted days
// are valid, and the means of the daily figures over those days.

#include <cstdint>

#include "core/exports/RecordingIdentity.h"
#include "core/exports/SummaryFigures.h"

namespace kiv {

struct AverageSummariesRow {
    RecordingIdentity identity;
    std::uint32_t validDays = 0;
    std::uint32_t weekDays = 0;
    std::uint32_t weekendDays = 0;
    std::uint32_t invertedDays = 0;
    double alignment = 0.0;
    SummaryFigures means;
};

}  // namespace kiv
