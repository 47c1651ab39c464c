/*
 * Turns ranges into MET-hours. Resting and upright ranges score their duration times a constant,
 * while stepping and cycling ranges are scored stride by stride. A selection may cut a range in
 * the middle of a stride, so the stepping score also takes the full range, finds the whole stride
 * there and counts the share inside the selection.
 */
#include "core/exports/activityScores.h"

#include <iterator>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/exports/eventSpans.h"

namespace kiv {

namespace {

constexpr double kSedentaryMet = 1.25;
constexpr double kStandingMet = 1.4;
constexpr double kSecondsPerHour = 3600.0;

// MET-hours of one stride lasting `seconds`; the operations in this order keep the scores
// equal to those of files exported earlier.
double strideScore(double seconds) { return (120.0 / seconds * 2.6 / 120.0 + kStandingMet) * (seconds / kSecondsPerHour); }

}  // namespace

// Needs b above a, as a stride of no length would divide by zero. With a = 100, b = 120 and 20
// samples per second the stride lasts 1 s and scores (2.6 + 1.4) / 3600, about 0.00111.
double strideActivityScore(std::uint32_t a, std::uint32_t b, double sampleFrequency)
{
    return strideScore((static_cast<double>(b) - static_cast<double>(a)) / sampleFrequency);
}

double sedentaryActivityScore(std::uint32_t a, std::uint32_t b, double sampleFrequency)
{
    return (static_cast<double>(b) - static_cast<double>(a)) / sampleFrequency * kSedentaryMet / kSecondsPerHour;
}

double computeSteppingActivityScore(const KivRangeData& full, const KivRangeData& clipped, double f)
{
    const auto& fullSteps = stepEntriesOf(full);
    const auto& steps = stepEntriesOf(clipped);
    const double kFirst = clipped.firstSample;
    const double kLast = clipped.lastSample;

    if (steps.empty()) {
        // An uncut range without step entries counts as one stride over its whole length.
        if (clipped.firstSample == full.firstSample && clipped.lastSample == full.lastSample)
            return strideScore((kLast - kFirst + 1.0) / f);
        // The window holds only the end of the range: the part of its last stride inside.
        if (full.lastSample >= clipped.firstSample && full.lastSample <= clipped.lastSample && !fullSteps.empty()) {
            const double p = fullSteps.rbegin()->first;
            return strideScore((kLast + 1.0 - p) / f) * (kLast - kFirst + 2.0) / (kLast + 1.0 - p);
        }
        return 0.0;
    }

    double head = 0.0;
    const double t = steps.begin()->first;
    if (full.firstSample < clipped.firstSample) {
        const auto at = fullSteps.find(steps.begin()->first);
        const double q = (at == fullSteps.end() || at == fullSteps.begin()) ? full.firstSample : std::prev(at)->first;
        // The added 1 makes the shares of two adjoining windows sum to one stride. For steps at
        // 100 and 120 split after sample 109, the earlier window's tail takes 9/20 and this head
        // 11/20.
        head = strideScore((t - q) / f) * (t - kFirst + 1.0) / (t - q);
    }

    double tail = 0.0;
    const double l = steps.rbegin()->first;
    if (clipped.lastSample < full.lastSample) {
        const auto at = fullSteps.find(steps.rbegin()->first);
        const auto after = at == fullSteps.end() ? at : std::next(at);
        // The range's last stride ends one past its last sample.
        const double m = after == fullSteps.end() ? static_cast<double>(full.lastSample) + 1.0 : after->first;
        tail = strideScore((m - l) / f) * (kLast - l) / (m - l);
    } else {
        tail = strideScore((kLast - l + 1.0) / f);
    }

    double interior = 0.0;
    // With a single step b starts at the end and nothing is added.
    for (auto a = steps.begin(), b = std::next(a); b != steps.end(); ++a, ++b)
        interior += strideScore((static_cast<double>(b->first) - a->first) / f);
    return head + tail + interior;
}

double computeActivityScore(const KivRangeDataList_Fast& full, const KivRangeDataList_Fast& selection)
{
    const double f = selection.sampleFrequency;
    double score = 0.0;
    for (const auto& range : selection.ranges()) {
        const double n = static_cast<double>(range->lastSample) - range->firstSample + 1.0;
        switch (range->type) {
        case RANGE_SEDENTARY:
        case RANGE_PRIMARY_LYING:
        case RANGE_SECONDARY_LYING:
        case RANGE_SEATED_TRANSPORT: score += n / f * kSedentaryMet / kSecondsPerHour; break;
        case RANGE_UPRIGHT: score += n / f * kStandingMet / kSecondsPerHour; break;
        case RANGE_STEPPING:
        case RANGE_CYCLING:
            // The clipped range lacks the steps outside the selection, so its uncut counterpart is
            // looked up by first sample.
            score += computeSteppingActivityScore(full.range(full.findRangeIndex(range->firstSample)), *range, f);
            break;
        default: break;
        }
    }
    return score;
}

}  // namespace kiv
