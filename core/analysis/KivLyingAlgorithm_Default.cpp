/*
 * Marks sedentary ranges as lying when the y axis stays far to one side for long enough, then
 * looks for motionless non-wear inside them. detect runs both searches on the member lyingRanges
 * and writes to the main list only at the end, so the searches see that list unchanged. Since
 * detect does not empty lyingRanges, reset must come before each new recording.
 */
#include "core/analysis/KivLyingAlgorithm_Default.h"

#include <algorithm>
#include <cmath>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/MotionlessPeriodSearch.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

namespace {

// sin(65 degrees): the thigh is turned sideways by more than 25 degrees from level.
const double kSideways = std::sin(1.1344640137963888);
constexpr std::uint32_t kSidewaysSeconds = 900;
constexpr std::uint32_t kSearchSeconds = 2;

std::uint16_t limit(std::uint32_t fullScale, std::uint32_t rangeG, double fraction)
{
    // Maps a fraction of the span from -1 g to +1 g to a raw value. With a full scale of 1024 and
    // a range of 4, one g is 128 and -1 g lies at 384, so lowerLimit gives 384 + 70 = 454 and
    // upperLimit 384 + 186 = 570, each 58 from the middle at 512. rangeG must not be zero, as it
    // divides.
    const std::uint32_t perG = fullScale / (2 * rangeG);
    const std::uint32_t minusOneG = fullScale / 2 - perG;
    return static_cast<std::uint16_t>(minusOneG + std::lround(2.0 * perG * fraction));
}

}  // namespace

KivLyingAlgorithm_Default::KivLyingAlgorithm_Default() : KivLyingAlgorithm("KIV_LYING_DEFAULT") {}

std::uint16_t KivLyingAlgorithm_Default::lowerLimit(std::uint32_t fullScale, std::uint32_t rangeG)
{
    return limit(fullScale, rangeG, (1.0 - kSideways) * 0.25 + 0.25);
}

std::uint16_t KivLyingAlgorithm_Default::upperLimit(std::uint32_t fullScale, std::uint32_t rangeG)
{
    return limit(fullScale, rangeG, kSideways * 0.25 + 0.5);
}

void KivLyingAlgorithm_Default::reset()
{
    lyingRanges.clear();
    spareRanges.clear();
    selection.clear();
}

void KivLyingAlgorithm_Default::detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    KivRangeDataList_Fast& mainList = outputs.mainRanges;
    const auto samples = ThreeAxisSamples::of(inputs.dataSection, mainList.sampleFrequency);
    if (!samples)
        return;
    // The candidates copy sample numbers straight from the main list, so both lists must count at
    // the same rate.
    lyingRanges.sampleFrequency = mainList.sampleFrequency;
    findCandidates(*samples, mainList);
    findNonWear(*samples);
    // This pass applies every range it found; the bits let a variant hold some back.
    selection.assign(lyingRanges.count(), true);
    for (std::size_t i = 0; i < lyingRanges.count(); ++i)
        if (selection[i])
            mainList.addRange(lyingRanges.range(i).firstSample, lyingRanges.range(i).lastSample,
                              lyingRanges.range(i).type);
}

void KivLyingAlgorithm_Default::findCandidates(const ThreeAxisSamples& samples, const KivRangeDataList_Fast& mainList)
{
    const std::vector<std::uint16_t>& y = samples.y;
    const std::uint32_t ratio = samples.ratio;
    const auto& section = samples.section;
    const std::uint16_t lower = lowerLimit(section.settings.fullScale(), section.settings.rangeG);
    const std::uint16_t upper = upperLimit(section.settings.fullScale(), section.settings.rangeG);
    // The run is counted in raw samples: at 50 a second, 900 seconds need 45000 in a row.
    const std::uint64_t needed = static_cast<std::uint64_t>(section.settings.sampleRate) * kSidewaysSeconds;
    for (const auto& range : mainList.ranges()) {
        if (range->type != RANGE_SEDENTARY)
            continue;
        // List samples become raw indices through the ratio, in 64 bits so that the product cannot
        // wrap. With a ratio of 5, list sample 100 starts at raw sample 500.
        const std::uint64_t from = static_cast<std::uint64_t>(ratio) * range->firstSample;
        const std::uint64_t to = std::min<std::uint64_t>(static_cast<std::uint64_t>(ratio) * range->lastSample,
                                                         y.size()) ;
        std::uint64_t below = 0, above = 0;
        // The walk stops one raw sample short of the range's last list sample.
        for (std::uint64_t i = from; i < to; ++i) {
            // Each side has its own run, and a single value between the limits or on the other
            // side sets it back to zero, so time on the two sides is not added together.
            below = y[i] < lower ? below + 1 : 0;
            above = y[i] > upper ? above + 1 : 0;
            if (below >= needed || above >= needed) {
                // One long enough run marks the whole sedentary range, not just the sideways part,
                // and the break keeps the range from being added again.
                lyingRanges.addRange(range->firstSample, range->lastSample, RANGE_PRIMARY_LYING);
                break;
            }
        }
    }
}

void KivLyingAlgorithm_Default::findNonWear(const ThreeAxisSamples& samples)
{
    const std::uint32_t rate = samples.section.settings.sampleRate;
    MotionlessPeriodSearch search(kSearchSeconds * rate, static_cast<std::uint32_t>(stillTolerance));
    // Finds go to a list of their own, because lyingRanges is being walked and must not change
    // until the merge.
    KivRangeDataList_Fast nonWear;
    nonWear.sampleFrequency = lyingRanges.sampleFrequency;
    // The search carries over from one lying range to the next.
    for (const auto& range : lyingRanges.ranges())
        search.collect(samples, static_cast<std::size_t>(samples.ratio) * range->firstSample,
                       std::min<std::size_t>(static_cast<std::size_t>(samples.ratio) * range->lastSample,
                                             samples.available),
                       static_cast<std::uint64_t>(minNonWearSeconds) * rate, nonWear);
    lyingRanges.mergeRanges(nonWear);
}

}  // namespace kiv
