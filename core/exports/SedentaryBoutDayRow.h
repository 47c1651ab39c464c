#pragma once
// One line of the sedentary bouts file: a recording day and its sedentary time by bout length.

#include <array>

#include "core/parse/DateTime.h"

namespace kiv {

struct SedentaryBoutDayRow {
    // Bout lengths in seconds where the bins after the first begin.
    static constexpr std::array<float, 4> kBinStarts{1800.0f, 3600.0f, 7200.0f, 14400.0f};

    DateTime date;
    bool isValidDay = false;
    // <0.5 h, 0.5-1 h, 1-2 h, 2-4 h, >=4 h.
    std::array<float, 5> binSeconds{};
};

}  // namespace kiv
