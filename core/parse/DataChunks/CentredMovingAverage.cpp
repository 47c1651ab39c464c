/*
 * Smooths a series with a centred mean over 2n + 1 values, carrying one running sum along and
 * repeating the end values past the edges.
 */
#include "core/parse/DataChunks/CentredMovingAverage.h"

#include <algorithm>
#include <cmath>

namespace kiv {

// input and output must be different vectors, as old input values are read again after output is
// written. With n = 1, {3, 6, 9} has sums 12, 18 and 24 and gives {4, 6, 8}.
void centredMovingAverage(std::uint32_t n, const std::vector<std::uint16_t>& input,
                          std::vector<std::uint16_t>& output)
{
    const auto count = static_cast<std::int64_t>(input.size());
    output.resize(input.size());
    if (count == 0)
        return;
    const auto at = [&](std::int64_t i) { return input[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, count - 1))]; };
    const std::int64_t half = n;
    const auto width = static_cast<float>(2 * half + 1);
    // Unsigned wrap-around cancels out: the window sum itself always fits.
    std::uint32_t sum = 0;
    for (std::int64_t i = -half; i <= half; ++i)
        sum += at(i);
    output[0] = static_cast<std::uint16_t>(std::round(static_cast<float>(sum) / width));
    for (std::int64_t i = 1; i < count; ++i) {
        sum += at(i + half);
        sum -= at(i - half - 1);
        output[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::round(static_cast<float>(sum) / width));
    }
}

}  // namespace kiv
