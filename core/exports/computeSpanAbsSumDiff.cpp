/*
 * Totals the absolute differences between neighbouring samples of a span, one total per axis.
 * computeSpanAbsSumDiff checks the section and its axes, then columnAbsSumDiff sums each axis
 * column.
 */
#include "core/exports/computeSpanAbsSumDiff.h"

#include <algorithm>
#include <cstdlib>

#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

std::uint32_t columnAbsSumDiff(const std::vector<std::uint16_t>& column, std::uint64_t first, std::uint64_t last)
{
    // The empty test also keeps size() - 1 below from wrapping round to a huge index.
    if (last <= first || column.empty())
        return 0;
    // Samples the column does not hold add nothing.
    last = std::min<std::uint64_t>(last, column.size() - 1);
    std::uint32_t sum = 0;
    // Sample 0 has no predecessor, so the loop never starts below 1. Samples 10, 13, 11 over 0 ..
    // 2 give 3 + 2 = 5.
    for (std::uint64_t i = std::max<std::uint64_t>(first, 1); i <= last; ++i)
        sum += static_cast<std::uint32_t>(std::abs(int(column[i]) - int(column[i - 1])));
    return sum;
}

void computeSpanAbsSumDiff(const DatxDataSection& section, std::uint32_t first, std::uint32_t last, std::uint32_t& x,
                           std::uint32_t& y, std::uint32_t& z)
{
    const auto* accel = dynamic_cast<const DatxDataSection_Accelerometer*>(&section);
    if (!accel || accel->settings.axes != 3 || accel->channels.size() < 3)
        return;
    if (last <= first) {
        x = y = z = 0;
        return;
    }
    std::uint32_t* sums[3] = {&x, &y, &z};
    for (std::size_t axis = 0; axis < 3; ++axis)
        *sums[axis] += columnAbsSumDiff(accel->channels[axis], first, last);
}

}  // namespace kiv
