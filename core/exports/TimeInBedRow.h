#pragma once
// One night of a recording: the waking day after it, whether that day is valid, and the time in
// bed when the night has one.

#include "core/parse/DateTime.h"

namespace kiv {

struct TimeInBedRow {
    DateTime wakingDate;
    bool valid = false;
    bool hasTime = false;
    DateTime start;
    DateTime end;
    // Seconds.
    double duration = 0.0;
};

}  // namespace kiv
