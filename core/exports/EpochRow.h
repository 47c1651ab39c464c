/*
 * Carries the figures of an epoch from EpochExport::generateRows to writeRows, with durations
 * already converted to seconds.
 */
#pragma once
// One line of an epoch file: what one clock-aligned epoch holds.

#include <array>
#include <cstdint>

#include "core/parse/DateTime.h"

namespace kiv {

struct EpochRow {
    // Keeps its default unless the export writes clock columns.
    DateTime approxTime;
    double dayNumber = 0.0;
    std::uint32_t stepCount = 0;
    double activityScoreMetSeconds = 0.0;
    double sedentarySeconds = 0.0;
    double uprightSeconds = 0.0;
    double steppingSeconds = 0.0;
    double cyclingSeconds = 0.0;
    double primaryLyingSeconds = 0.0;
    double secondaryLyingSeconds = 0.0;
    double nonWearSeconds = 0.0;
    double seatedTransportSeconds = 0.0;
    double dataErrorSeconds = 0.0;
    std::uint32_t sedentaryToUprightCount = 0;
    std::uint32_t uprightToSedentaryCount = 0;
    // Only the first axisCount entries are written; without raw samples they stay 0.
    std::array<std::uint32_t, 3> channelAbsSumDiff{};
    std::uint32_t axisCount = 3;
};

}  // namespace kiv
