/*
 * Converts a validation day's sample bounds to a list's own rate, then finds which ranges of that
 * list hold them.
 */
#include "core/analysis/DaySamples.h"

#include <algorithm>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/SampleRange.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

DaySamples daySamplesAt(const DayDataCharacteristics& day, std::uint32_t listFrequency)
{
    // The ratio is a whole number: a 100 Hz day over a 10 Hz list divides by 10, so sample 8645
    // becomes 864. A list faster than the day would give 0, raised to 1 so that the divisions
    // below stay defined.
    const std::uint32_t ratio = std::max<std::uint32_t>(1, day.sampleFrequency / listFrequency);
    const DaySamples samples{day.firstSample / ratio, day.lastSample / ratio};
    if (samples.last < samples.first)
        throw SampleRange::InvalidSampleNumber();
    return samples;
}

std::pair<std::size_t, std::size_t> dayRangeSpan(const KivRangeDataList_Fast& list, const DaySamples& day,
                                                 bool lastToNextDay)
{
    try {
        const std::size_t first = list.findRangeIndex(day.first);
        std::size_t last = list.findRangeIndex(day.last);
        if (lastToNextDay && last > first)
            --last;
        return {first, last};
    } catch (const KivRangeDataList_Fast::RangeDoesntExist&) {
        return {0, 0};
    }
}

}  // namespace kiv
