/*
 * Averages steps and upright samples over the valid days of a recording and stores both in the
 * time-in-bed data. Each valid day's sample span is cut out of the range list and its ranges are
 * added to totals that run across the days.
 */
#include "core/analysis/ValidDayActivity.h"

#include "core/analysis/DaySamples.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

void computeValidDayActivityAverages(const std::vector<DayDataCharacteristics>& days,
                                     const KivRangeDataList_Fast& list, TibData& timeInBed)
{
    if (list.sampleFrequency <= 0)
        return;
    const auto f = static_cast<std::uint32_t>(list.sampleFrequency);
    std::uint64_t steps = 0;
    double uprightSamples = 0.0;
    std::uint32_t validDays = 0;
    for (const DayDataCharacteristics& day : days) {
        const DaySamples samples = daySamplesAt(day, f);
        if (!day.valid)
            continue;
        ++validDays;
        KivRangeDataList_Fast selected;
        list.selectRanges(samples.first, samples.last, selected, true);
        for (const auto& range : selected.ranges()) {
            // Both ends belong to the range: samples 100 to 109 are 10 samples.
            const std::uint32_t length = range->lastSample - range->firstSample + 1;
            if (range->type == RANGE_STEPPING || range->type == RANGE_CYCLING) {
                // Each recorded step counts for both legs, so 12 entries add 24. Ranges of another
                // class add time but no steps.
                if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(range.get()))
                    steps += 2 * stepping->steps.size();
                uprightSamples += length;
            } else if (range->type == RANGE_UPRIGHT) {
                // The figures describe the day's first walk: its first standing still closes it.
                uprightSamples += length;
                break;
            }
        }
    }
    // Avoids dividing by zero and leaves the earlier figures in place.
    if (validDays == 0)
        return;
    // The step average is cut to a whole number, 25 steps over 2 days giving 12, while the upright
    // average keeps its fraction.
    timeInBed.validDaySteps = static_cast<std::uint32_t>(steps / validDays);
    timeInBed.validDayUprightSamples = uprightSamples / validDays;
}

}  // namespace kiv
