/*
 * Sorts its own copy of the values once and reads the three quantiles from it, leaving the
 * caller's order alone.
 */
#include "core/exports/Quartiles.h"

#include <algorithm>
#include <cmath>

namespace kiv {

namespace {

// `sorted` holds at least one value.
float quantile(const std::vector<float>& sorted, double fraction)
{
    const double position = fraction * static_cast<double>(sorted.size() - 1);
    const double below = std::floor(position);
    const auto at = static_cast<std::size_t>(below);
    // The last rank has no upper neighbour; a single value ends here.
    if (at + 1 >= sorted.size())
        return sorted.back();
    const double low = sorted[at];
    const double high = sorted[at + 1];
    // For 1, 2, 3, 4 and fraction 0.25 the position is 0.75, giving 1.75.
    return static_cast<float>(low + (position - below) * (high - low));
}

}  // namespace

Quartiles quartilesOf(std::vector<float> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {quantile(values, 0.25), quantile(values, 0.5), quantile(values, 0.75)};
}

}  // namespace kiv
