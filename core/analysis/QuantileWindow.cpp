/*
 * Computes a running lower quartile from a count per code, walking the counts upward until the
 * rank is reached. slidingLowerQuartile fills the window around index 0, then for each later index
 * adds the entering value, removes the leaving one and reads the quantile again. The window always
 * holds 2k + 1 values, because indexes beyond either end repeat the edge value.
 */
#include "core/analysis/QuantileWindow.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// Needs n of at least 1, since std::clamp is undefined when the upper bound is below the lower;
// the caller returns early on an empty series.
std::size_t clampIndex(std::int64_t i, std::size_t n)
{
    return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1));
}

}  // namespace

// A half width of 5 gives 11 x 0.25 = 2.75, so rank 3; a half width of 0 gives rank 0, which the
// smallest code present already satisfies.
std::uint32_t lowerQuartileRank(std::uint32_t halfWidth)
{
    // Single precision, as the thresholds were tuned with it.
    return static_cast<std::uint32_t>(std::round(static_cast<float>(2 * halfWidth + 1) * 0.25f));
}

std::uint16_t histogramQuantile(const QuantileWindow& window)
{
    std::uint32_t running = 0;
    const auto top = static_cast<std::uint32_t>(window.counts.size());
    for (std::uint32_t code = window.smallest; code < top; ++code) {
        running += window.counts[code];
        if (running >= window.rank)
            return static_cast<std::uint16_t>(code);
    }
    return static_cast<std::uint16_t>(top == 0 ? 0 : top - 1);
}

void slidingLowerQuartile(QuantileWindow& window, std::uint32_t k, const std::vector<std::uint16_t>& series,
                          std::vector<std::uint16_t>& out, std::uint32_t fullScale)
{
    out.clear();
    const std::size_t n = series.size();
    if (n == 0 || fullScale == 0)
        return;
    window.counts.assign(fullScale, 0);
    window.halfWidth = k;
    window.rank = lowerQuartileRank(k);
    const std::uint32_t top = fullScale - 1;
    const auto code = [&](std::int64_t i) { return std::min<std::uint32_t>(series[clampIndex(i, n)], top); };

    window.smallest = top;
    // At index 0 the left half is all padding, so series[0] is counted k + 1 times.
    for (std::int64_t i = -static_cast<std::int64_t>(k); i <= static_cast<std::int64_t>(k); ++i) {
        const std::uint32_t c = code(i);
        ++window.counts[c];
        window.smallest = std::min(window.smallest, c);
    }
    out.resize(n);
    out[0] = histogramQuantile(window);
    for (std::size_t j = 1; j < n; ++j) {
        // Adding before removing keeps the window non-empty, so the upward search for a new
        // smallest code stops at a code that is present.
        const std::uint32_t added = code(static_cast<std::int64_t>(j) + k);
        ++window.counts[added];
        window.smallest = std::min(window.smallest, added);
        const std::uint32_t removed = code(static_cast<std::int64_t>(j) - k - 1);
        if (--window.counts[removed] == 0 && removed == window.smallest) {
            while (window.smallest < top && window.counts[window.smallest] == 0)
                ++window.smallest;
        }
        out[j] = histogramQuantile(window);
    }
}

}  // namespace kiv
