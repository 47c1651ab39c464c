/*
 * Classifies posture with the VANE stage, lays validation's non-wear over it and then searches
 * each long day for its main lying period. detectPrimaryLying picks one sedentary bout per day,
 * and extendLying grows the marked bouts over their neighbours by changing range types in place.
 * PrimaryLyingSettings carries both the limits and the working window, so one object is passed
 * from day to day and its window is set anew each time.
 */
#include "core/analysis/KivAnalysisAlgorithm_TEAN.h"

#include <algorithm>
#include <tuple>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams_TEAN.h"
#include "core/analysis/DaySamples.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/PostureRefinements.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/analysis/VaneStage.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

// Shorter days cannot hold a whole night.
constexpr double kLongDaySeconds = 72000.0;
// The long-bout test looks at this many long bouts, whatever the parameters say.
constexpr int kLongBoutsTested = 5;

// Both ends are inclusive, hence the + 1: samples 100 to 199 make 100. Working in 64 bits keeps a
// range over the full 32-bit span from overflowing.
std::int64_t lengthOf(const KivRangeData& range)
{
    return static_cast<std::int64_t>(range.lastSample) - range.firstSample + 1;
}

}  // namespace

bool KivAnalysisAlgorithm_TEAN::canProcess(const DatxDataSection& section) const
{
    return threeAxisAccelerometer(section) != nullptr;
}

AlgorithmParams_TEAN KivAnalysisAlgorithm_TEAN::readParameters(const AlgorithmParams& params)
{
    // Name and type must both match; parameters meant for another algorithm lead to the defaults
    // below, not to an error.
    if (params.name == AlgorithmParams_TEAN::kName)
        if (const auto* tean = dynamic_cast<const AlgorithmParams_TEAN*>(&params))
            return *tean;
    AlgorithmParams_TEAN defaults;
    defaults.maxLongBouts = 5;
    defaults.minLyingHours = 4.0;
    defaults.minLongBoutMinutes = 15;
    defaults.joinBoutMinutes = 45;
    defaults.maxUprightMinutes = 15;
    defaults.maxSteps = 100;
    return defaults;
}

std::int32_t KivAnalysisAlgorithm_TEAN::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    // The statistics move the chunk list's selection, scratch state that every reader sets.
    auto& section = const_cast<DatxDataSection_Accelerometer&>(
        static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
    if (section.channels.empty() || section.channels[0].empty())
        return kStatusOk;
    // The VANE pass builds its ten-per-second series from the raw samples.
    if (section.settings.sampleRate < kVbEquivalentFrequency)
        return kStatusDataMismatch;

    sampleFrequency = kVbEquivalentFrequency;
    KivRangeDataList_Fast& mainList = outputs.mainRanges;
    mainList.sampleFrequency = kVbEquivalentFrequency;
    outputs.thirdRanges.sampleFrequency = static_cast<std::int32_t>(sampleFrequency);
    outputs.secondRanges.sampleFrequency = static_cast<std::int32_t>(section.settings.sampleRate);

    VaneStage stage;
    runVaneStage(stage, section, mainList, outputs.taggedRanges);
    reclassifyStillUpright(section, mainList);

    const KivRangeDataList_Fast& validationRanges = inputs.validator.getAlgorithm().ranges;
    // Validation numbers its samples at its own rate. With rates of 100 and 10 the ratio is 10,
    // and sample 1230 becomes 123. The lower bound of 1 prevents a division by zero when
    // validation's rate is below the main list's.
    const std::uint32_t ratio = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(validationRanges.sampleFrequency) / static_cast<std::uint32_t>(mainList.sampleFrequency));
    for (const auto& range : validationRanges.ranges())
        if (range->type == RANGE_NON_WEAR)
            mainList.addRange(range->firstSample / ratio, range->lastSample / ratio, RANGE_NON_WEAR);

    // Has to come before the lying search, which turns sedentary ranges into primary lying.
    computeSedentaryRangeStats(section, mainList);

    PrimaryLyingSettings settings = PrimaryLyingSettings::from(readParameters(inputs.params), mainList.sampleFrequency);
    if (!mainList.empty()) {
        for (int i = 0; i < inputs.validator.getNumberOfDays(); ++i) {
            const DayDataCharacteristics& day = inputs.validator.getDay(i);
            // An inverted day is an error whatever its length, not a short day to pass over.
            if (day.lastSample != 0 && day.lastSample < day.firstSample)
                throw SampleRange::InvalidSampleNumber();
            // A lastSample of 0 is taken as a day without samples; its length of 0 makes the test
            // below pass it over.
            const double samples = day.lastSample == 0 ? 0.0 : static_cast<double>(day.lastSample) - day.firstSample + 1;
            if (samples / day.sampleFrequency <= kLongDaySeconds)
                continue;
            // The day's limits are scaled like the non-wear ranges, so they can be compared with
            // the main list.
            const std::uint32_t dayFirst = day.firstSample / ratio;
            const std::uint32_t dayLast = day.lastSample / ratio;
            if (dayLast < dayFirst)
                throw SampleRange::InvalidSampleNumber();
            detectPrimaryLying(settings, mainList, dayFirst, dayLast);
        }
    }
    setProgress(1.0);
    return kStatusOk;
}

// Moves the start of a window through the day until its leading long bouts together reach
// minLyingSamples, then marks the longest of the leading bouts. If the sedentary total drops below
// that minimum first, the day gets no bout of its own.
void KivAnalysisAlgorithm_TEAN::detectPrimaryLying(PrimaryLyingSettings& settings, KivRangeDataList_Fast& list,
                                                   std::uint32_t dayFirst, std::uint32_t dayLast)
{
    if (list.empty())
        return;
    // The range holding the day's last sample belongs to the next day's night.
    std::tie(settings.windowFirst, settings.windowLast) = dayRangeSpan(list, {dayFirst, dayLast}, true);
    const auto isSedentary = [&list](std::size_t i) { return list.range(i).type == RANGE_SEDENTARY; };
    const auto isLong = [&](std::size_t i) {
        return isSedentary(i) && lengthOf(list.range(i)) > settings.minLongBoutSamples;
    };

    // The total is kept in settings and still holds the previous day's value here.
    settings.sedentaryTotal = 0;
    for (std::size_t i = settings.windowFirst; i <= settings.windowLast; ++i)
        if (isSedentary(i))
            settings.sedentaryTotal += lengthOf(list.range(i));

    // With a minimum of 240 minutes and long bouts of 30, 30, 30, 30, 30 and 200, the first five
    // give only 150. Once the first is dropped, the next five give 320, and the 200-minute bout is
    // marked.
    while (settings.sedentaryTotal >= settings.minLyingSamples) {
        std::int64_t longTotal = 0;
        int longCount = 0;
        for (std::size_t i = settings.windowFirst; i <= settings.windowLast && longCount < kLongBoutsTested; ++i) {
            if (isLong(i)) {
                longTotal += lengthOf(list.range(i));
                ++longCount;
            }
        }
        if (longTotal >= settings.minLyingSamples) {
            std::size_t candidate = settings.windowFirst;
            std::int64_t best = 0;
            int counted = 0;
            for (std::size_t i = settings.windowFirst;; ++i) {
                if (isLong(i)) {
                    ++counted;
                    // Strictly greater, so the earliest of equally long bouts wins.
                    if (lengthOf(list.range(i)) > best) {
                        best = lengthOf(list.range(i));
                        candidate = i;
                    }
                }
                if (counted == settings.maxLongBouts || i == settings.windowLast)
                    break;
            }
            list.range(candidate).type = RANGE_PRIMARY_LYING;
            break;
        }
        // A window of one range cannot shrink further; without this exit windowFirst would run
        // past windowLast.
        if (settings.windowFirst == settings.windowLast)
            break;
        // Taking off the range that leaves keeps the total equal to the sedentary time in the
        // window without a recount.
        if (isSedentary(settings.windowFirst))
            settings.sedentaryTotal -= lengthOf(list.range(settings.windowFirst));
        ++settings.windowFirst;
    }
    // Runs even if this day marked nothing, and covers the whole list, including bouts marked for
    // earlier days.
    extendLying(settings, list);
}

// Walks backwards and then forwards from each lying bout. Sedentary ranges of at least
// joinBoutSamples become lying, and short interruptions are stepped over unchanged. Both counters
// restart at each joined range, so the limits apply to a single interruption, not to the whole
// night.
void KivAnalysisAlgorithm_TEAN::extendLying(const PrimaryLyingSettings& settings, KivRangeDataList_Fast& list)
{
    // One step of a walk away from a lying bout: false when the walk ends here.
    const auto step = [&](std::size_t i, std::int32_t& steps, std::int64_t& upright) {
        KivRangeData& range = list.range(i);
        if (range.type == RANGE_SEDENTARY && lengthOf(range) >= settings.joinBoutSamples) {
            range.type = RANGE_PRIMARY_LYING;
            steps = 0;
            upright = 0;
            return true;
        }
        return !stopsLyingExtension(settings, range, steps, upright);
    };
    for (std::size_t bout = 0; bout < list.count(); ++bout) {
        if (list.range(bout).type != RANGE_PRIMARY_LYING)
            continue;
        std::int32_t steps = 0;
        std::int64_t upright = 0;
        // The decrement in the condition starts the walk just before the bout and lets an unsigned
        // index stop cleanly at 0.
        for (std::size_t i = bout; i-- > 0;)
            if (!step(i, steps, upright))
                break;
        steps = 0;
        upright = 0;
        for (std::size_t i = bout + 1; i < list.count(); ++i)
            if (!step(i, steps, upright))
                break;
    }
}

// Decides about ranges that step has not joined. With the default 15 and 45 minutes, a 10-minute
// sedentary range is passed over, one of 30 minutes ends the walk, and one of 45 was already
// joined by the caller.
bool KivAnalysisAlgorithm_TEAN::stopsLyingExtension(const PrimaryLyingSettings& settings, const KivRangeData& range,
                                                    std::int32_t& steps, std::int64_t& uprightSamples)
{
    switch (range.type) {
    case RANGE_SEDENTARY:
        return lengthOf(range) >= settings.minLongBoutSamples;
    case RANGE_PRIMARY_LYING:
    case RANGE_NON_WEAR:
        return true;
    case RANGE_UPRIGHT:
        // The time adds up over the interruption: with a limit of 15 minutes, a second upright
        // range of 10 minutes ends the walk.
        uprightSamples += lengthOf(range);
        return uprightSamples > settings.maxUprightSamples;
    case RANGE_STEPPING:
        if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&range))
            steps += stepping->stepCount();
        // Stepping time counts towards the same limit as upright time, so many short walks can end
        // the extension without reaching maxSteps.
        uprightSamples += lengthOf(range);
        return uprightSamples > settings.maxUprightSamples || steps > settings.maxSteps;
    default:
        return false;
    }
}

}  // namespace kiv
