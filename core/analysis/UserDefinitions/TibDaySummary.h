#pragma once
// Sedentary statistics of one day's time-in-bed detection, per quarter hour.

#include <array>
#include <vector>

#include "core/analysis/UserDefinitions/IntensityHistogram.h"

namespace kiv {

struct TibDaySummary {
    static constexpr std::size_t kSlots = 96;

    std::vector<float> boutLengths;
    std::vector<float> sortedBoutLengths;
    std::vector<std::array<float, 6>> boutLengthSlots = std::vector<std::array<float, 6>>(kSlots);
    std::vector<std::array<float, 7>> segmentLengthSlots = std::vector<std::array<float, 7>>(kSlots);
    std::vector<IntensityHistogram> intensitySlots = std::vector<IntensityHistogram>(kSlots);
};

}  // namespace kiv
