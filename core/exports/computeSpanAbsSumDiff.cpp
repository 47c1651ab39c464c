#include "core/exports/computeSpanAbsSumDiff.h"

#include <algorithm>
#include <cstdlib>

#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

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
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto& column = accel->channels[axis];
        // Samples the section does not hold add nothing.
        const std::uint32_t end = std::min<std::uint64_t>(last, column.empty() ? 0 : column.size() - 1);
        for (std::uint32_t i = std::max<std::uint32_t>(first, 1); i <= end && !column.empty(); ++i)
            *sums[axis] += static_cast<std::uint32_t>(std::abs(int(column[i]) - int(column[i - 1])));
    }
}

}  // namespace kiv
