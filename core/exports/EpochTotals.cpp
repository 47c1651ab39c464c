/*
 * Tallies a window of the main range list into sample counts, steps, transitions and an activity
 * score. fillFromRanges makes the selection itself and passes it to fillFromSelection, which does
 * the counting. The selection must cover the same first and last sample as the arguments, because
 * transitions are counted by the analyser from those two numbers while the samples and steps come
 * from the selection.
 */
#include "core/exports/EpochTotals.h"

#include "core/analysis/KivAnalyser.h"
#include "core/exports/activityScores.h"
#include "core/exports/eventSpans.h"

namespace kiv {

namespace {

// Points into the given totals, so the caller can add to the matching counter directly. A type
// without a counter gives nullptr and is skipped by the caller.
std::uint32_t* samplesOfType(EpochTotals& totals, KivRangeType type)
{
    switch (type) {
    case RANGE_SEDENTARY: return &totals.sedentarySamples;
    case RANGE_UPRIGHT: return &totals.uprightSamples;
    case RANGE_STEPPING: return &totals.steppingSamples;
    case RANGE_NON_WEAR: return &totals.nonWearSamples;
    case RANGE_PRIMARY_LYING: return &totals.primaryLyingSamples;
    case RANGE_SECONDARY_LYING: return &totals.secondaryLyingSamples;
    case RANGE_LYING_FRONT: return &totals.lyingFrontSamples;
    case RANGE_LYING_BACK: return &totals.lyingBackSamples;
    case RANGE_LYING_LEFT: return &totals.lyingLeftSamples;
    case RANGE_LYING_RIGHT: return &totals.lyingRightSamples;
    case RANGE_DATA_ERROR: return &totals.dataErrorSamples;
    case RANGE_UPSIDE_DOWN: return &totals.upsideDownSamples;
    case RANGE_STUCK: return &totals.stuckSamples;
    case RANGE_CYCLING: return &totals.cyclingSamples;
    case RANGE_SEATED_TRANSPORT: return &totals.seatedTransportSamples;
    default: return nullptr;
    }
}

}  // namespace

void EpochTotals::fillFromRanges(const KivAnalyser& analyser, std::uint32_t first, std::uint32_t last)
{
    KivRangeDataList_Fast selection;
    analyser.mainRanges.selectRanges(first, last, selection, true);
    fillFromSelection(analyser, first, last, selection);
}

void EpochTotals::fillFromSelection(const KivAnalyser& analyser, std::uint32_t first, std::uint32_t last,
                                    const KivRangeDataList_Fast& selection)
{
    // The counters below are added to, so an object reused for the next epoch has to start from
    // zero.
    reset();
    sampleFrequency = analyser.getSampleFrequency();
    sedentaryToUprightCount = static_cast<std::uint32_t>(analyser.countSedentaryToUprightTransitions(first, last));
    uprightToSedentaryCount = static_cast<std::uint32_t>(analyser.countUprightToSedentaryTransitions(first, last));
    for (const auto& range : selection.ranges()) {
        // Both ends of a range belong to it, hence the 1: samples 80 to 229 are 150.
        if (std::uint32_t* total = samplesOfType(*this, range->type))
            *total += range->lastSample - range->firstSample + 1;
        // Four stride entries give 8 steps. Cycling steps are kept apart so that a caller can
        // decide whether to add them.
        if (range->type == RANGE_STEPPING)
            stepCount += 2 * static_cast<std::uint32_t>(stepEntriesOf(*range).size());
        else if (range->type == RANGE_CYCLING)
            cyclingStepCount += 2 * static_cast<std::uint32_t>(stepEntriesOf(*range).size());
    }
    activityScore = computeActivityScore(analyser.mainRanges, selection);
}

}  // namespace kiv
