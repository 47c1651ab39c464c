/*
 * Finds long motionless periods inside ranges of the requested types and marks them as non-wear,
 * then marks very long non-wear with a frozen end as a stuck sensor. Both steps gather their finds
 * in a local list and merge it after the loop, since the main list must not change while it is
 * walked. The second step reads what the first one merged, so their order matters.
 */
#include "core/analysis/KivNonWearAlgorithm_Default_RangeFilter.h"

#include <algorithm>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/MotionlessPeriodSearch.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

namespace {

constexpr std::uint32_t kSearchSeconds = 1;
// Non-wear this long whose end never moves is a sensor stuck, not a logger put down.
constexpr std::uint64_t kStuckSeconds = 21600;

}  // namespace

KivNonWearAlgorithm_Default_RangeFilter::KivNonWearAlgorithm_Default_RangeFilter()
    : KivNonWearAlgorithm("KIV_NON_WEAR_DEFAULT_RANGE_FILTER")
{
}

void KivNonWearAlgorithm_Default_RangeFilter::detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs,
                                                     const std::set<KivRangeType>& types)
{
    KivRangeDataList_Fast& mainList = outputs.mainRanges;
    const auto samples = ThreeAxisSamples::of(inputs.dataSection, mainList.sampleFrequency);
    // The later steps compute available - 1, which would wrap around if there were no samples.
    if (!samples || samples->available == 0)
        return;
    findNonWear(*samples, mainList, types);
    markStuckEnds(*samples, mainList);
}

void KivNonWearAlgorithm_Default_RangeFilter::findNonWear(const ThreeAxisSamples& samples,
                                                          KivRangeDataList_Fast& mainList,
                                                          const std::set<KivRangeType>& types) const
{
    const std::uint32_t ratio = samples.ratio;
    const std::uint32_t rate = samples.section.settings.sampleRate;
    // The minimum is in raw samples: 3600 seconds at 50 a second make 180000.
    const std::uint64_t needed = static_cast<std::uint64_t>(minNonWearSeconds) * rate;
    MotionlessPeriodSearch search(kSearchSeconds * rate, static_cast<std::uint32_t>(stillTolerance));
    KivRangeDataList_Fast nonWear;
    nonWear.sampleFrequency = mainList.sampleFrequency;
    for (const auto& range : mainList.ranges()) {
        if (types.count(range->type) == 0)
            continue;
        // Each range starts afresh, so stillness in two separate ranges cannot add up to one
        // period.
        search.restart();
        search.collect(samples, static_cast<std::size_t>(ratio) * range->firstSample,
                       std::min<std::size_t>(static_cast<std::size_t>(ratio) * range->lastSample, samples.available - 1),
                       needed, nonWear);
        // A period still open when the range ends is closed here, at the range's last sample. Its
        // raw start is divided down to a list sample, so with a ratio of 5 raw sample 5003 becomes
        // 1000.
        if (search.tracking && search.motionlessCount >= needed)
            nonWear.addRange(static_cast<std::uint32_t>(search.periodStart / ratio), range->lastSample,
                             RANGE_NON_WEAR);
    }
    mainList.mergeRanges(nonWear);
}

void KivNonWearAlgorithm_Default_RangeFilter::markStuckEnds(const ThreeAxisSamples& samples,
                                                            KivRangeDataList_Fast& mainList)
{
    const std::uint32_t ratio = samples.ratio;
    // This length is in list samples, 216000 at ten a second, and a range must be longer than
    // that, counting both its ends.
    const std::uint64_t longest = static_cast<std::uint64_t>(mainList.sampleFrequency) * kStuckSeconds;
    KivRangeDataList_Fast stuck;
    stuck.sampleFrequency = mainList.sampleFrequency;
    for (const auto& range : mainList.ranges()) {
        if (range->type != RANGE_NON_WEAR ||
            static_cast<std::uint64_t>(range->lastSample) - range->firstSample + 1 <= longest)
            continue;
        const std::size_t from = static_cast<std::size_t>(ratio) * range->firstSample;
        const std::size_t end =
            std::min<std::size_t>(static_cast<std::size_t>(ratio) * range->lastSample - 1, samples.available - 1);
        std::uint64_t frozen = 0;
        // Walks back from the last sample, comparing each one with it, and stops at the first that
        // differs, so only the unbroken run at the end counts. A range that starts beyond the
        // available samples gives zero.
        for (std::size_t i = end + 1; i-- > from && samples.same(i, end);)
            ++frozen;
        if (frozen > longest)
            stuck.addRange(range->firstSample, range->lastSample, RANGE_STUCK);
    }
    mainList.mergeRanges(stuck);
}

}  // namespace kiv
