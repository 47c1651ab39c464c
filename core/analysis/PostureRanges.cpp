/*
 * Turns the averaged posture series into sedentary and upright ranges in three steps.
 * Classification fills the samples that existing ranges leave free, using two thresholds so that
 * small wavering does not switch the state. Short periods are then absorbed into the posture
 * around them, and bouts are numbered from the upright ranges that remain. Bouts should therefore
 * be built after the absorbing, or the flickers would be numbered too.
 */
#include "core/analysis/PostureRanges.h"

#include <cmath>
#include <limits>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/RoundHalfToEven.h"
#include "core/analysis/UprightRangeData.h"

namespace kiv {

// Halves round to the even number: levels 100 and 201 with a fraction of 0.5 give a span of 50.5,
// rounded to 50, and a threshold of 150.
std::uint16_t postureThreshold(std::uint16_t minLevel, std::uint16_t maxLevel, float fraction)
{
    const float span = static_cast<float>(maxLevel - minLevel) * fraction;
    return static_cast<std::uint16_t>(roundHalfToEven(span) + minLevel);
}

// Part samples are dropped, so 1.25 seconds at 10 per second gives 12. The negated test also
// catches NaN, and the upper clamp is needed because converting a double too large for the target
// type is undefined.
std::uint32_t minimumPeriodSamples(double seconds, std::uint32_t sampleFrequency)
{
    const double samples = std::floor(seconds * sampleFrequency);
    // Durations come from caller's parameter records; one that does not fit keeps every period.
    if (!(samples > 0))
        return 0;
    if (samples >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(samples);
}

// Between the thresholds the state holds. With down 140 and up 160, a sedentary period at 150
// stays sedentary until a value passes 160. A fresh start has no state to hold and looks at `down`
// alone, so 150 begins as upright.
void classifyPostureRanges(const std::vector<std::uint16_t>& averaged, KivRangeDataList_Fast& list,
                           std::uint16_t up, std::uint16_t down)
{
    const std::size_t n = averaged.size();
    const std::size_t existing = list.count();
    std::size_t next = 0;
    std::size_t start = 0;
    // Existing ranges keep their samples: classification resumes after each one, and after a
    // run of touching ones.
    const auto skipExisting = [&] {
        // Needs the existing ranges in order of first sample. The maximum keeps a range nested in
        // an earlier one from moving the start back.
        while (next < existing && list.range(next).firstSample <= start) {
            start = std::max<std::size_t>(start, std::size_t{list.range(next).lastSample} + 1);
            ++next;
        }
    };
    if (existing > 0 && list.range(0).firstSample == 0)
        skipExisting();
    if (start >= n)
        return;

    // New ranges gather apart, because `next` and `existing` index the list and must stay valid
    // until the walk ends.
    KivRangeDataList_Fast found;
    found.sampleFrequency = list.sampleFrequency;
    const auto stateAt = [&](std::size_t i) { return averaged[i] < down ? RANGE_SEDENTARY : RANGE_UPRIGHT; };
    const auto close = [&](std::size_t last, KivRangeType type) {
        found.appendRange(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(last), type);
    };
    KivRangeType state = stateAt(start);
    for (std::size_t i = start + 1; i < n; ++i) {
        if (next < existing && list.range(next).firstSample <= i) {
            close(i - 1, state);
            start = i;
            skipExisting();
            if (start >= n)
                break;
            state = stateAt(start);
            // The state of this sample has just been read, so the loop's increment goes on with
            // the one after it.
            i = start;
        } else if (state == RANGE_UPRIGHT && averaged[i] < down) {
            close(i - 1, state);
            start = i;
            state = RANGE_SEDENTARY;
        } else if (state == RANGE_SEDENTARY && averaged[i] > up) {
            close(i - 1, state);
            start = i;
            state = RANGE_UPRIGHT;
        }
    }
    // A state that began on the very last sample gets no range.
    if (start + 1 < n)
        close(n - 1, state);
    list.mergeRanges(found);
}

// The reference is the posture of the last period long enough to count. With both limits at 20,
// upright 0-299, sedentary 300-310 and upright 311-315 all end as upright: the sedentary one is
// absorbed, and the short upright one matches the unchanged reference.
void absorbShortRanges(KivRangeDataList_Fast& list, std::uint32_t maxShortSedentary, std::uint32_t maxShortUpright)
{
    std::size_t i = 0;
    while (i < list.count() && list.range(i).type == RANGE_NON_WEAR)
        ++i;
    if (i == list.count())
        return;
    KivRangeDataList_Fast becomeSedentary;
    KivRangeDataList_Fast becomeUpright;
    becomeSedentary.sampleFrequency = becomeUpright.sampleFrequency = list.sampleFrequency;
    KivRangeType reference = list.range(i).type;
    for (++i; i < list.count(); ++i) {
        const KivRangeData& r = list.range(i);
        // This is one less than the number of samples, so a limit of 20 still absorbs a period of
        // 21.
        const std::uint32_t length = r.lastSample - r.firstSample;
        if (reference == RANGE_UPRIGHT && r.type == RANGE_SEDENTARY) {
            if (length <= maxShortSedentary)
                becomeUpright.appendRange(r.firstSample, r.lastSample, RANGE_UPRIGHT);
            else
                reference = RANGE_SEDENTARY;
        } else if (reference == RANGE_SEDENTARY && r.type == RANGE_UPRIGHT) {
            if (length <= maxShortUpright)
                becomeSedentary.appendRange(r.firstSample, r.lastSample, RANGE_SEDENTARY);
            else
                reference = RANGE_UPRIGHT;
        }
    }
    // The new types are applied after the walk, so its decisions rest on the types the list had at
    // the start.
    list.replaceRanges(becomeSedentary);
    list.replaceRanges(becomeUpright);
}

void buildUprightBouts(const KivRangeDataList_Fast& list, KivRangeDataList_Fast& bouts)
{
    bouts.sampleFrequency = list.sampleFrequency;
    std::int32_t number = 0;
    for (const auto& r : list.ranges()) {
        // The append happens inside the condition; a range the bout list refuses uses up no
        // number, which leaves no gap.
        if (r->type != RANGE_UPRIGHT || !bouts.appendRange(r->firstSample, r->lastSample, RANGE_UPRIGHT_BOUT))
            continue;
        if (auto* bout = dynamic_cast<UprightRangeData*>(&bouts.range(bouts.count() - 1)))
            bout->boutNumber = number;
        ++number;
    }
}

}  // namespace kiv
