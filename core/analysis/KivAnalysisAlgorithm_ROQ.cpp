/*
 * Lays the period records end to end, with position holding the start of the next one. Each record
 * that has samples becomes a posture range, a stepping range, or one of each side by side. A
 * second pass then goes over the finished list and marks overlong ranges as non-wear.
 */
#include "core/analysis/KivAnalysisAlgorithm_ROQ.h"

#include <algorithm>
#include <cmath>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RecordSteppingRange.h"
#include "core/parse/DatxDataSection_ROQ3S.h"

namespace kiv {

bool KivAnalysisAlgorithm_ROQ::canProcess(const DatxDataSection& section) const
{
    return section.kind == DATX_SECTION_ROQ3S && dynamic_cast<const DatxDataSection_ROQ3S*>(&section) != nullptr;
}

std::int32_t KivAnalysisAlgorithm_ROQ::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    sampleFrequency = kOutputFrequency;
    KivRangeDataList_Fast& main = outputs.mainRanges;
    main.sampleFrequency = kOutputFrequency;

    std::uint64_t position = 0;
    for (const RoqPeriodRecord& r : static_cast<const DatxDataSection_ROQ3S&>(inputs.dataSection).records) {
        const auto periods = static_cast<std::uint32_t>(std::max(r.periods, 0));
        // The product is formed in 64 bits, so a large period count cannot wrap before the limit
        // check below.
        const std::uint64_t length = std::uint64_t{periods} * kPeriodSeconds * kOutputFrequency;
        if (length == 0)
            continue;
        // Sample numbers are 32-bit: a recording running past them ends there.
        if (position + length - 1 > UINT32_MAX)
            break;
        const auto first = static_cast<std::uint32_t>(position);
        const auto last = static_cast<std::uint32_t>(position + length - 1);
        position += length;
        const KivRangeType posture = r.upright != 0 ? RANGE_UPRIGHT : RANGE_SEDENTARY;
        const float seconds = std::clamp(r.steppingSeconds, 0.0f, kMostSteppingSeconds);
        // steppingSeconds applies to each period: 4.5 seconds over 2 periods give 90 of the
        // record's 300 samples. The cap keeps stepping from exceeding the record.
        const auto stepping = static_cast<std::uint32_t>(std::min<long>(
            std::lround(static_cast<float>(kOutputFrequency) * seconds * static_cast<float>(periods)),
            static_cast<long>(length)));
        // Steps without stepping time have no samples to go to: the record keeps its posture.
        if (r.steps <= 0 || stepping == 0) {
            main.addRange(first, last, posture);
            continue;
        }
        // Stepping lies at the start or at the end of the record, its posture in the rest.
        const std::uint32_t stepFirst = r.steppingAtStart != 0 ? first : last - stepping + 1;
        // For a record from 0 to 299 with 90 stepping samples at its end, stepping covers 210 to
        // 299 and the posture 0 to 209.
        const std::uint32_t stepLast = stepFirst + stepping - 1;
        if (auto range = createSteppingRange(stepFirst, stepLast)) {
            spreadStepEvents(*range, stepFirst, stepLast, static_cast<std::uint32_t>(r.steps));
            main.insertRange(std::move(range));
        }
        // A record that is stepping throughout has no rest, and a posture range for it would end
        // before it starts.
        if (stepping < length) {
            if (r.steppingAtStart != 0)
                main.addRange(stepLast + 1, last, posture);
            else
                main.addRange(first, stepFirst - 1, posture);
        }
    }

    // Non-wear goes to its own list first, so that main does not change while it is iterated.
    KivRangeDataList_Fast nonWear;
    nonWear.sampleFrequency = kOutputFrequency;
    for (const auto& range : main.ranges()) {
        // The test looks at length only, not at type. The limit is 72000 samples, and a range of
        // exactly that length still counts as worn.
        if (std::uint64_t{range->lastSample} - range->firstSample + 1 > kLongestWornSeconds * kOutputFrequency)
            nonWear.addRange(range->firstSample, range->lastSample, RANGE_NON_WEAR);
    }
    main.mergeRanges(nonWear);
    return kStatusOk;
}

}  // namespace kiv
