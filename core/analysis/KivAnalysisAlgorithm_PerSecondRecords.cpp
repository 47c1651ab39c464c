/*
 * Rebuilds posture, stepping and non-wear ranges from records that each cover a stretch of
 * seconds. The records are first laid end to end, and all later passes rely on the resulting
 * firstSample and length. Posture ranges must exist before the stepping pass, which takes only
 * records that touch an upright range. Derived classes supply the reading of records and the
 * placing of step events.
 */
#include "core/analysis/KivAnalysisAlgorithm_PerSecondRecords.h"

#include <algorithm>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RecordSteppingRange.h"

namespace kiv {

std::int32_t KivAnalysisAlgorithm_PerSecondRecords::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    sampleFrequency = kOutputFrequency;
    outputs.mainRanges.sampleFrequency = kOutputFrequency;
    std::vector<Record> records = readRecords(inputs.dataSection);
    if (records.empty())
        return kStatusOk;
    gapLimit = kGapLimitSeconds * sampleFrequency;

    // Every pass places the records alike: each starts where the one before it ended.
    std::uint64_t position = 0;
    for (Record& r : records) {
        // A negative duration counts as zero, so such a record takes up no samples.
        const std::uint64_t seconds = static_cast<std::uint32_t>(std::max(r.seconds, 0));
        const std::uint64_t length = seconds * kOutputFrequency;
        r.firstSample = static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
        // Cutting the length here keeps firstSample + length within 32 bits; once the limit is
        // reached, further records get length 0.
        r.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, UINT32_MAX - r.firstSample));
        r.stillness.firstSample = r.firstSample;
        position += r.length;
    }

    addPostureRanges(records, outputs.mainRanges);
    addSteppingRanges(records, outputs.mainRanges);
    std::vector<RecordStillness> stillness;
    stillness.reserve(records.size());
    for (const Record& r : records)
        stillness.push_back(r.stillness);
    RecordNonWear::addRanges(stillness, outputs.mainRanges);
    return kStatusOk;
}

void KivAnalysisAlgorithm_PerSecondRecords::addPostureRanges(const std::vector<Record>& records,
                                                             KivRangeDataList_Fast& main) const
{
    // front() relies on analyse having returned already for an empty list.
    KivRangeType state = (records.front().uprightFlags & 1) != 0 ? RANGE_UPRIGHT : RANGE_SEDENTARY;
    std::uint32_t rangeStart = 0;
    std::uint32_t current = 0;
    for (const Record& r : records) {
        // A record of another length adds no range itself. It only moves current on, so its time
        // falls to the range that was open before it.
        if (r.seconds != kOrdinarySeconds) {
            current = r.firstSample + r.length;
            continue;
        }
        for (std::int32_t second = 0; second < kOrdinarySeconds; ++second) {
            const KivRangeType now = (r.uprightFlags & (1u << second)) != 0 ? RANGE_UPRIGHT : RANGE_SEDENTARY;
            // A change at the range's own start (after an empty gap record) leaves nothing behind.
            if (now != state && current > rangeStart) {
                // Range ends are inclusive: five upright seconds from sample 0 followed by a
                // sedentary one close the range 0 to 99, and the next starts at 100.
                main.addRange(rangeStart, current - 1, state);
                rangeStart = current;
            }
            state = now;
            current += kOutputFrequency;
        }
    }
    // The last range is still open after the loop and is added only if it reaches past what the
    // list already holds.
    if (current > rangeStart && (main.empty() || main.lastSampleNumber() < current - 1))
        main.addRange(rangeStart, current - 1, state);
}

void KivAnalysisAlgorithm_PerSecondRecords::addSteppingRanges(const std::vector<Record>& records,
                                                              KivRangeDataList_Fast& main) const
{
    // Stepping is collected in a separate list because main is being iterated; it is merged once
    // the loop is over.
    KivRangeDataList_Fast stepping;
    stepping.sampleFrequency = main.sampleFrequency;
    std::size_t next = 0;
    for (const auto& upright : main.ranges()) {
        if (upright->type != RANGE_UPRIGHT)
            continue;
        // Passes over records that end before this upright range, but stays on the last record so
        // that next remains a valid index.
        while (next + 1 < records.size() && records[next].firstSample + records[next].length <= upright->firstSample)
            ++next;
        std::size_t i = next;
        for (; i < records.size() && records[i].firstSample <= upright->lastSample; ++i) {
            const Record& r = records[i];
            if (r.steps <= 0 || r.length == 0)
                continue;
            // The whole record counts as stepping at first; addUprightGaps later turns its
            // stretches without steps back to upright.
            auto range = createSteppingRange(r.firstSample, r.firstSample + r.length - 1);
            if (range && placeStepEvents(r, *range))
                stepping.insertRange(std::move(range));
        }
        // The next upright range may start inside the last record taken.
        next = i > next ? i - 1 : next;
    }
    addUprightGaps(stepping);
    main.mergeRanges(stepping);
}

void KivAnalysisAlgorithm_PerSecondRecords::addUprightGaps(KivRangeDataList_Fast& stepping) const
{
    KivRangeDataList_Fast gaps;
    gaps.sampleFrequency = stepping.sampleFrequency;
    for (const auto& range : stepping.ranges()) {
        const auto* steps = dynamic_cast<const KivRangeData_Stepping*>(range.get());
        if (steps == nullptr || steps->steps.empty())
            continue;
        const std::uint32_t firstEvent = steps->steps.begin()->first;
        const std::uint32_t lastEvent = steps->steps.rbegin()->first;
        if (range->firstSample < firstEvent)
            gaps.addRange(range->firstSample, firstEvent - 1, RANGE_UPRIGHT);
        // The first comparison keeps the unsigned subtraction from wrapping. With a gapLimit of
        // 60, a last event at 100 and a range end at 200, samples 160 to 200 become upright.
        if (range->lastSample > lastEvent && range->lastSample - lastEvent > gapLimit)
            gaps.addRange(lastEvent + gapLimit, range->lastSample, RANGE_UPRIGHT);
        std::uint32_t previous = firstEvent;
        for (const auto& [sample, event] : steps->steps) {
            // Events at 10 and 90 are 80 apart, so 70 to 89 becomes upright; a distance of 61 is
            // still left as stepping.
            if (sample - previous > gapLimit + 1)
                gaps.addRange(previous + gapLimit, sample - 1, RANGE_UPRIGHT);
            previous = sample;
        }
    }
    stepping.mergeRanges(gaps);
}

}  // namespace kiv
