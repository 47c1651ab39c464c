/*
 * Works out steps a minute from the stride events that attachStepEvents stored in the stepping
 * ranges, so those must be in place first. Each range gets an overall cadence and each event a
 * smoothed rate.
 */
#include "core/analysis/SteppingCadence.h"

#include <algorithm>
#include <vector>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Stepping.h"

namespace kiv {

namespace {

// Strides either side of a step in its smoothed rate.
constexpr std::int64_t kSmoothingHalfWidth = 5;

// Centred moving average whose window repeats the edge values.
std::vector<float> smoothRates(const std::vector<float>& rates)
{
    // Needs at least one rate, as the clamp has no valid index for an empty series.
    const auto n = static_cast<std::int64_t>(rates.size());
    const auto at = [&](std::int64_t i) {
        return rates[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))];
    };
    constexpr float kWindow = 2 * kSmoothingHalfWidth + 1;
    float sum = 0.0f;
    for (std::int64_t i = -kSmoothingHalfWidth; i <= kSmoothingHalfWidth; ++i)
        sum += at(i);
    std::vector<float> out(rates.size());
    for (std::int64_t j = 0; j < n; ++j) {
        // The sum already holds the window of j = 0; later windows gain the value entering and
        // lose the one leaving.
        if (j > 0)
            sum += at(j + kSmoothingHalfWidth) - at(j - kSmoothingHalfWidth - 1);
        out[static_cast<std::size_t>(j)] = sum / kWindow;
    }
    return out;
}

}  // namespace

void computeSteppingCadence(KivRangeDataList_Fast& list)
{
    const auto f = static_cast<float>(list.sampleFrequency);
    for (const auto& r : list.ranges()) {
        auto* range = dynamic_cast<KivRangeData_Stepping*>(r.get());
        if (range == nullptr || range->type != RANGE_STEPPING)
            continue;
        const float seconds = static_cast<float>(range->lastSample - range->firstSample + 1) / f;
        // At 10 samples a second, 10 strides in 100 samples make 10 * 2 / 10 * 60 = 120 steps a
        // minute.
        range->cadence = static_cast<float>(range->steps.size()) * 2.0f / seconds * 60.0f;
        if (range->steps.empty())
            continue;

        // Two steps to a stride: 120 steps a minute for a stride a second.
        std::vector<float> rates;
        rates.reserve(range->steps.size());
        for (auto it = range->steps.begin(); it != range->steps.end(); ++it) {
            const auto next = std::next(it);
            // The last stride has no successor and is taken to run to the end of the range.
            const std::uint32_t until = next == range->steps.end() ? range->lastSample + 1 : next->first;
            rates.push_back(120.0f * f / static_cast<float>(until - it->first));
        }
        const std::vector<float> smoothed = smoothRates(rates);
        std::size_t k = 0;
        // The map is walked in the same sample order as when the rates were gathered, so k matches
        // each event to its rate.
        for (auto& [sample, step] : range->steps)
            step.rate = smoothed[k++];
    }
}

}  // namespace kiv
