/*
 * Brings the ranges of the chosen types into the main list by dividing their sample numbers by the
 * ratio of the two rates.
 */
#include "core/analysis/copyValidationRanges.h"

#include <algorithm>

#include "core/analysis/KivRangeDataList_Fast.h"

namespace kiv {

void copyValidationRanges(const KivRangeDataList_Fast& validationRanges, KivRangeDataList_Fast& mainList,
                          std::initializer_list<KivRangeType> types)
{
    if (mainList.sampleFrequency <= 0 || validationRanges.sampleFrequency <= 0)
        return;
    // At 100 samples a second against 10 the ratio is 10, so 250 to 1299 becomes 25 to 129. The
    // floor of 1 prevents a division by 0.
    const std::uint32_t ratio = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(validationRanges.sampleFrequency) /
               static_cast<std::uint32_t>(mainList.sampleFrequency));
    for (const auto& range : validationRanges.ranges())
        if (std::find(types.begin(), types.end(), range->type) != types.end())
            mainList.addRange(range->firstSample / ratio, range->lastSample / ratio, range->type);
}

}  // namespace kiv
