#pragma once
// One counted day in the daily validation file: the validator's day record as it stands, with
// the calendar date and the day's length in whole seconds.

#include <cstdint>

#include "core/parse/DateTime.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

struct DailyValidationRow {
    DateTime date;
    std::uint32_t duration = 0;
    DayDataCharacteristics day;
};

}  // namespace kiv
