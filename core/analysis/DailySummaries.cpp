/*
 * Sums one record per validated day from the analyser's main ranges. run starts from a reset and
 * goes no further unless the analysis succeeded; it then converts each validation day's bounds to
 * analysis samples, selects the ranges there and lets addRange add their durations to the matching
 * totals.
 */
#include "core/analysis/DailySummaries.h"

#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

void addRange(DailySummaryRecord& day, const KivRangeData& range, double frequency)
{
    // Both ends are inclusive: samples 0 to 599 at 10 per second make 60 s.
    const double seconds = (static_cast<double>(range.lastSample) - range.firstSample + 1.0) / frequency;
    switch (range.type) {
    case RANGE_UPRIGHT: day.uprightTime += seconds; break;
    case RANGE_STEPPING:
        day.steppingTime += seconds;
        // Each entry in steps counts as two steps, so 30 entries add 60.
        if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&range))
            day.steps += 2 * static_cast<std::uint32_t>(stepping->steps.size());
        break;
    case RANGE_SEDENTARY:
    case RANGE_SEATED_TRANSPORT: day.sedentaryTime += seconds; break;
    case RANGE_PRIMARY_LYING: day.primaryLyingTime += seconds; break;
    case RANGE_SECONDARY_LYING: day.secondaryLyingTime += seconds; break;
    case RANGE_NON_WEAR: day.nonWearTime += seconds; break;
    case RANGE_STUCK: day.stuckTime += seconds; break;
    default: break;
    }
}

}  // namespace

void DailySummaries::run(const DatxFileParser&, const DatxFileValidator& validator, const KivAnalyser& analyser)
{
    reset();
    if (analyser.status != AnalysisAlgorithm::kStatusOk)
        return;
    const ValidationAlgorithm& validation = validator.getAlgorithm();
    const auto validationFrequency = static_cast<float>(validation.ranges.sampleFrequency);
    const auto analysisFrequency = static_cast<float>(analyser.getSampleFrequency());
    if (validationFrequency <= 0.0f || analysisFrequency <= 0.0f)
        return;
    const float factor = validationFrequency / analysisFrequency;
    const KivRangeDataList_Fast& main = analyser.getMainRanges();
    const double frequency = main.empty() ? 10.0 : static_cast<double>(main.sampleFrequency);

    DateTime date = analyser.startDateTime;
    date.hour = date.minute = date.second = 0;
    for (const DayDataCharacteristics& validationDay : validation.days) {
        // Validation samples at 20 per second against 10 give factor 2, so sample 1728000 becomes
        // 864000.
        const auto first = static_cast<std::uint32_t>(static_cast<float>(validationDay.firstSample) / factor);
        const auto last = static_cast<std::uint32_t>(static_cast<float>(validationDay.lastSample) / factor);
        KivRangeDataList_Fast selection;
        main.selectRanges(first, last, selection, true);

        DailySummaryRecord& day = days_.emplace_back();
        day.date = date;
        // The added second makes up for the inclusive last sample before truncation: 0 to 1727999
        // at 20 per second gives 86400.95, stored as 86400.
        day.duration = static_cast<std::uint32_t>(validationDay.lastSample / static_cast<double>(validationFrequency) -
                                                  validationDay.firstSample / static_cast<double>(validationFrequency) +
                                                  1.0);
        for (const auto& range : selection.ranges())
            addRange(day, *range, frequency);
        day.validDay = day.duration == kFullDaySeconds && day.nonWearTime + day.stuckTime <= kMostExcludedSeconds;
        // The date moves on by a full day even after a shorter one, because it follows the
        // calendar and not the samples.
        date.addSeconds(static_cast<int>(kFullDaySeconds));
    }
}

}  // namespace kiv
