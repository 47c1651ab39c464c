#include "core/analysis/KivNonWearAlgorithm_Default_RangeFilter.h"

#include <algorithm>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/MotionlessPeriodSearch.h"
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
    const auto* section = dynamic_cast<const DatxDataSection_Accelerometer*>(&inputs.dataSection);
    if (section == nullptr || section->kind != DATX_SECTION_ACCELEROMETER || section->settings.axes != 3 ||
        section->channels.size() < 3)
        return;
    KivRangeDataList_Fast& mainList = outputs.mainRanges;
    const std::uint32_t ratio =
        std::max<std::uint32_t>(1, section->settings.sampleRate / static_cast<std::uint32_t>(mainList.sampleFrequency));
    findNonWear(*section, mainList, ratio, types);
    markStuckEnds(*section, mainList, ratio);
}

void KivNonWearAlgorithm_Default_RangeFilter::findNonWear(const DatxDataSection_Accelerometer& section,
                                                          KivRangeDataList_Fast& mainList, std::uint32_t ratio,
                                                          const std::set<KivRangeType>& types) const
{
    const auto& x = section.channels[0];
    const auto& y = section.channels[1];
    const auto& z = section.channels[2];
    const std::size_t available = std::min({x.size(), y.size(), z.size()});
    if (available == 0)
        return;
    const std::uint64_t needed = static_cast<std::uint64_t>(minNonWearSeconds) * section.settings.sampleRate;
    MotionlessPeriodSearch search(kSearchSeconds * section.settings.sampleRate,
                                  static_cast<std::uint32_t>(stillTolerance));
    KivRangeDataList_Fast nonWear;
    nonWear.sampleFrequency = mainList.sampleFrequency;
    for (const auto& range : mainList.ranges()) {
        if (types.count(range->type) == 0)
            continue;
        search.restart();
        const std::size_t from = static_cast<std::size_t>(ratio) * range->firstSample;
        const std::size_t to = std::min<std::size_t>(static_cast<std::size_t>(ratio) * range->lastSample, available - 1);
        for (std::size_t i = from; i < to; ++i)
            if (search.feed(x, y, z, i) && search.broken.motionlessCount >= needed)
                nonWear.addRange(static_cast<std::uint32_t>(search.broken.start / ratio),
                                 static_cast<std::uint32_t>(search.broken.end / ratio), RANGE_NON_WEAR);
        if (search.tracking && search.motionlessCount >= needed)
            nonWear.addRange(static_cast<std::uint32_t>(search.periodStart / ratio), range->lastSample,
                             RANGE_NON_WEAR);
    }
    mainList.mergeRanges(nonWear);
}

void KivNonWearAlgorithm_Default_RangeFilter::markStuckEnds(const DatxDataSection_Accelerometer& section,
                                                            KivRangeDataList_Fast& mainList, std::uint32_t ratio)
{
    const auto& x = section.channels[0];
    const auto& y = section.channels[1];
    const auto& z = section.channels[2];
    const std::size_t available = std::min({x.size(), y.size(), z.size()});
    if (available == 0)
        return;
    const std::uint64_t longest = static_cast<std::uint64_t>(mainList.sampleFrequency) * kStuckSeconds;
    KivRangeDataList_Fast stuck;
    stuck.sampleFrequency = mainList.sampleFrequency;
    for (const auto& range : mainList.ranges()) {
        if (range->type != RANGE_NON_WEAR ||
            static_cast<std::uint64_t>(range->lastSample) - range->firstSample + 1 <= longest)
            continue;
        const std::size_t from = static_cast<std::size_t>(ratio) * range->firstSample;
        const std::size_t end =
            std::min<std::size_t>(static_cast<std::size_t>(ratio) * range->lastSample - 1, available - 1);
        std::uint64_t frozen = 0;
        for (std::size_t i = end + 1; i-- > from;) {
            if (x[i] != x[end] || y[i] != y[end] || z[i] != z[end])
                break;
            ++frozen;
        }
        if (frozen > longest)
            stuck.addRange(range->firstSample, range->lastSample, RANGE_STUCK);
    }
    mainList.mergeRanges(stuck);
}

}  // namespace kiv
