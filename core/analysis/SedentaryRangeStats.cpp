#include "core/analysis/SedentaryRangeStats.h"

#include <algorithm>
#include <vector>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

void computeSedentaryRangeStats(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list)
{
    AccelDataChunkList& chunks = section.chunkList;
    if (chunks.totalSamples == 0 || list.sampleFrequency <= 0)
        return;
    const std::uint32_t ratio = chunks.settings.sampleRate / static_cast<std::uint32_t>(list.sampleFrequency);
    const std::uint32_t lastSample = chunks.totalSamples - 1;
    std::vector<KivRangeData_Sedentary*> sedentary;
    double longestMeanStill = 0.0;
    for (std::size_t i = 0; i < list.count(); ++i) {
        auto* range = dynamic_cast<KivRangeData_Sedentary*>(&list.range(i));
        if (range == nullptr || range->type != RANGE_SEDENTARY)
            continue;
        const std::uint32_t a = std::min(range->firstSample * ratio, lastSample);
        const std::uint32_t b = std::min(range->lastSample * ratio, lastSample);
        // The posture statistics take their reference orientation from the selection the list
        // holds; without one they would stay zero, so the first range would have none.
        if (chunks.getSelectedChunkCount() == 0)
            chunks.selectSampleRange(a, b);
        range->orientationStats.compute(chunks, a, b);
        range->stillnessStats.compute(chunks, a, b);
        // A range without still chunks (not a number) never becomes the longest.
        longestMeanStill = std::max(longestMeanStill, range->stillnessStats.meanStillSeconds);
        sedentary.push_back(range);
    }
    for (KivRangeData_Sedentary* range : sedentary)
        range->stillnessStats.normalisedStillness =
            static_cast<float>(range->stillnessStats.meanStillSeconds / longestMeanStill);
}

}  // namespace kiv
