/*
 * Finds the peaks and troughs of one interval and filters them into step cycles. load must run
 * first, on the same series: it records every turn and copies the turns into the working maps.
 * pairCycles then walks the working maxima, moves each to the highest value nearby, seeks the
 * trough after it and tests the pair against the cycles accepted before. It still looks up the
 * unfiltered maxima and their plateaus, so those stay as loaded while the working maps are
 * replaced at the end. examineTail judges what follows the last minimum when the walk stops early.
 */
#include "core/analysis/ExtremaTracker.h"

#include <algorithm>
#include <iterator>

#include "core/analysis/RoundHalfToEven.h"

namespace kiv {

void ExtremaTracker::reset()
{
    maxima.clear();
    minima.clear();
    workingMaxima.clear();
    workingMinima.clear();
    cycleAmplitudes.clear();
    maximaPlateaus.clear();
    runEndMarkers.clear();
}

void ExtremaTracker::load(const std::vector<std::uint16_t>& series, std::uint32_t first, std::uint32_t last)
{
    reset();
    firstSample = first;
    lastSample = last;
    if (last < series.size() && first < last) {
        // Starting as rising means that a series which opens by falling records its first sample
        // as a maximum.
        bool rising = true;
        std::uint16_t previous = series[first];
        std::uint32_t plateau = 0;
        for (std::uint32_t i = first + 1; i <= last; ++i) {
            const std::uint16_t v = series[i];
            if (rising) {
                if (v == previous) {
                    ++plateau;
                } else if (v > previous) {
                    plateau = 0;
                } else {
                    // The turn shows only one sample later, hence i - 1. For 1 3 3 2 2 4 from
                    // sample 0, the maximum is 3 at sample 2 with plateau 1, and the minimum is 2
                    // at sample 3.
                    maxima[i - 1] = previous;
                    maximaPlateaus[i - 1] = plateau;
                    rising = false;
                    plateau = 0;
                }
            } else if (v >= previous) {
                // An equal value already ends the fall, so a shelf on the way down gives a minimum
                // and then a maximum of the same value.
                minima[i - 1] = previous;
                rising = true;
                plateau = 0;
            }
            previous = v;
        }
    }
    workingMaxima = maxima;
    workingMinima = minima;
}

void ExtremaTracker::examineTail(const std::vector<std::uint16_t>& s, bool& extendRangeEnd) const
{
    // A series that never rises again after its last maximum has no tail to examine.
    if (maxima.empty() || minima.empty())
        return;
    const std::uint32_t m = maxima.rbegin()->first;
    const std::uint32_t n = minima.rbegin()->first;
    const std::uint32_t e = lastSample;
    if (n <= m)
        return;
    bool neverDecreases = true;
    // The count starts at 1, so the test below allows at most three equal neighbouring pairs in
    // the tail.
    std::uint32_t equalPairs = 1;
    for (std::uint32_t j = n + 1; j <= e; ++j) {
        if (s[j] < s[j - 1])
            neverDecreases = false;
        else if (s[j] == s[j - 1])
            ++equalPairs;
    }
    if (neverDecreases && equalPairs < 5)
        extendRangeEnd = true;
    // A tail that has just levelled off, such as 2 4 5 6 6, counts as finished. This clears the
    // flag even if it was set before the call.
    if (e - n >= 3 && s[e] == s[e - 1] && s[e] != s[e - 2])
        extendRangeEnd = false;
}

void ExtremaTracker::pairCycles(const std::vector<std::uint16_t>& s, std::int32_t halfSecond,
                                std::int32_t stepAmplitude, std::int32_t cycleMinimum, std::int32_t cycleMaximum,
                                std::int32_t minimumSpacing, bool& extendRangeEnd)
{
    SampleValues acceptedMaxima;
    SampleValues acceptedMinima;
    std::int32_t count = 0;
    std::int64_t lastMinimum = 0;    // L
    std::int64_t minimumBefore = 0;  // P
    std::int32_t previousAmplitude = 0;
    std::uint32_t lowerBound = 0;
    bool runClosed = false;
    const std::int64_t e = lastSample;
    if (lastSample >= s.size())
        return;

    auto itMax = workingMaxima.begin();
    auto itMin = workingMinima.begin();
    while (itMax != workingMaxima.end()) {
        // Maxima inside the last accepted cycle are passed over.
        if (itMax->first < lowerBound) {
            ++itMax;
            continue;
        }
        const std::int64_t k = itMax->first;
        const std::uint16_t v = itMax->second;

        // A maximum too long after the last cycle closes the run.
        if (count > 0 && k - lastMinimum > cycleMaximum) {
            // The last accepted pair leaves the maps and its minimum lives on only as the run's
            // end marker. Its entry in cycleAmplitudes stays. lastMinimum is kept too, as the next
            // run's first cycle copies it to minimumBefore.
            count = 0;
            runEndMarkers.push_back(acceptedMinima.rbegin()->first);
            acceptedMinima.erase(std::prev(acceptedMinima.end()));
            if (!acceptedMaxima.empty())
                acceptedMaxima.erase(std::prev(acceptedMaxima.end()));
            runClosed = true;
        }

        std::int64_t h = halfSecond;
        if (count > 1 || (runClosed && !runEndMarkers.empty())) {
            const std::int64_t r = runClosed ? std::int64_t{runEndMarkers.back()} : lastMinimum;
            // Half the last minimum-to-minimum distance, less one: minima at 100 and 120 give 20 *
            // 0.5 - 1 = 9. A result that is negative or above halfSecond falls back to halfSecond.
            h = roundHalfToEven(static_cast<double>(r - minimumBefore) * 0.5) - 1;
            if (h > halfSecond || h < 0)
                h = halfSecond;
        }

        // The peak is the first largest value within the half window.
        std::int64_t a = k;
        std::uint16_t peak = v;
        for (std::int64_t j = k + 1; j <= std::min(k + h, e); ++j) {
            if (s[static_cast<std::size_t>(j)] > peak) {
                peak = s[static_cast<std::size_t>(j)];
                a = j;
            }
        }

        // The true peak may lie past the interval if the highest value is its last sample, or sits
        // on the window's edge with one sample left.
        const bool atEnd = k + h >= e && a == e;
        bool candidate = atEnd;
        if (a - k == h) {
            bool increasing = true;
            for (std::int64_t j = a + 2; j <= e && increasing; ++j)
                increasing = s[static_cast<std::size_t>(j)] > s[static_cast<std::size_t>(j - 1)];
            candidate = (e - a == 1 || atEnd) && increasing;
        }
        if (candidate)
            extendRangeEnd = true;
        // A window that touches the interval's end cannot be judged, so this maximum and those
        // after it stay unpaired.
        if (k + h >= e)
            break;

        std::int64_t start = k;
        std::uint16_t peakValue = v;
        bool flatPeak = false;
        if (a > k) {
            // The highest value may lie on a climb that goes on past the window, so the first
            // recorded maximum at or after it is taken.
            const auto moved = maxima.lower_bound(static_cast<std::uint32_t>(a));
            if (moved == maxima.end()) {
                if (itMin != workingMinima.end())
                    lowerBound = 0;
                examineTail(s, extendRangeEnd);
                break;
            }
            itMax = workingMaxima.find(moved->first);
            // Maxima are stored at the last sample of a flat top, so the plateau length leads back
            // to its first: a top at 42 with plateau 2 starts at 40.
            start = static_cast<std::int64_t>(moved->first) - maximaPlateaus[moved->first];
            peakValue = moved->second;
            for (std::int64_t j = a + 1; j <= start; ++j) {
                // load records no extremum for a shelf on a climb. One met before the top stands
                // in as the peak here.
                if (s[static_cast<std::size_t>(j - 1)] == s[static_cast<std::size_t>(j)]) {
                    start = j - 1;
                    peakValue = s[static_cast<std::size_t>(j)];
                    flatPeak = true;
                    break;
                }
            }
        }

        const std::int64_t window = std::min<std::int64_t>(h + 1, halfSecond);
        itMin = workingMinima.lower_bound(static_cast<std::uint32_t>(start));
        bool accepted = false;
        bool steppedOffFront = false;
        std::int64_t minimumSample = 0;
        std::uint16_t minimumValue = 0;
        if (itMin != workingMinima.end()) {
            // The trough: the first smallest value of the window below the peak.
            const std::int64_t windowEnd = std::min(start + window, e);
            std::int64_t troughPosition = start;
            std::uint16_t troughValue = peakValue;
            bool allEqual = true;
            for (std::int64_t j = start; j <= windowEnd; ++j) {
                const std::uint16_t value = s[static_cast<std::size_t>(j)];
                allEqual = allEqual && value == peakValue;
                if (value < troughValue) {
                    troughValue = value;
                    troughPosition = j;
                }
            }
            const bool endReached = start + window > e;
            // A window cut off by the end can never be accepted below. It asks for a longer
            // interval unless the lowest value is the very last sample.
            if (endReached && troughPosition != e)
                extendRangeEnd = true;

            bool haveMinimum = true;
            if (allEqual || flatPeak) {
                minimumSample = troughPosition;
                minimumValue = allEqual ? peakValue : troughValue;
                if (flatPeak) {
                    while (minimumSample + 1 < e && s[static_cast<std::size_t>(minimumSample + 1)] < minimumValue) {
                        ++minimumSample;
                        minimumValue = s[static_cast<std::size_t>(minimumSample)];
                    }
                }
                // Stepping back cancels the increment at the loop's end, so the same maximum is
                // judged again from its own position. Without a predecessor there is nothing to
                // step back to, and the walk ends.
                if (itMax == workingMaxima.begin())
                    steppedOffFront = true;
                else
                    --itMax;
            } else {
                // Moves on to the recorded minimum at or after the lowest value, which may lie
                // beyond the window if the fall continues.
                itMin = workingMinima.lower_bound(static_cast<std::uint32_t>(troughPosition));
                haveMinimum = itMin != workingMinima.end();
                if (haveMinimum) {
                    minimumSample = itMin->first;
                    minimumValue = itMin->second;
                }
            }

            const std::int32_t amplitude = std::int32_t{peakValue} - std::int32_t{minimumValue};
            // The first cycle of a run has to pass only this amplitude test and the end check; the
            // spacing rules need an earlier minimum.
            accepted = haveMinimum && !steppedOffFront && itMax != workingMaxima.end() && amplitude > stepAmplitude;
            if (accepted && count > 0) {
                const std::int64_t d = minimumSample - lastMinimum;
                accepted = d >= minimumSpacing;
                if (accepted) {
                    const std::int64_t f =
                        count == 1 ? cycleMaximum : roundHalfToEven(static_cast<double>(lastMinimum - minimumBefore) * 2);
                    // Soon after a strong cycle the next one must be nearly as strong.
                    if (f > 0 && d - minimumSpacing < f) {
                        // The demand fades with distance. With f 20, spacing 3, previous amplitude
                        // 60 and stepAmplitude 20, a distance of 7 gives 10 * 40 / 20 = 20 and
                        // needs amplitude 40; a distance of 12 needs only 30.
                        const float scaled = static_cast<float>(f - d - minimumSpacing) *
                                             static_cast<float>(previousAmplitude - stepAmplitude) /
                                             static_cast<float>(f);
                        accepted = amplitude >= std::max(stepAmplitude, stepAmplitude + roundHalfToEven(scaled));
                    }
                }
                // Both limits are exclusive: a distance equal to cycleMinimum or cycleMaximum is
                // refused.
                accepted = accepted && cycleMinimum < d && d < cycleMaximum;
            }
            accepted = accepted && !endReached;

            if (accepted) {
                acceptedMaxima[static_cast<std::uint32_t>(start)] = peakValue;
                acceptedMinima[static_cast<std::uint32_t>(minimumSample)] = minimumValue;
                // Must come before lastMinimum is overwritten, as the two together give the latest
                // cycle length.
                minimumBefore = lastMinimum;
                lastMinimum = minimumSample;
                previousAmplitude = amplitude;
                cycleAmplitudes[static_cast<std::uint32_t>(minimumSample)] = static_cast<std::uint16_t>(amplitude);
                runClosed = false;
                ++count;
            }
            // Rejected pairs move the bound as well, so maxima before their minimum are not tried
            // again.
            if (haveMinimum && itMin != workingMinima.end())
                lowerBound = static_cast<std::uint32_t>(minimumSample);
        }

        if (steppedOffFront) {
            examineTail(s, extendRangeEnd);
            break;
        }
        ++itMax;
    }

    // Closes a run still open at the end in the same way as above. If runClosed is set, its marker
    // is already stored and a second one would repeat it.
    if (!acceptedMinima.empty() && !acceptedMaxima.empty() && !runClosed) {
        runEndMarkers.push_back(acceptedMinima.rbegin()->first);
        acceptedMinima.erase(std::prev(acceptedMinima.end()));
        acceptedMaxima.erase(std::prev(acceptedMaxima.end()));
    }
    // Replaced only after the walk, whose iterators point into the old maps.
    workingMaxima = std::move(acceptedMaxima);
    workingMinima = std::move(acceptedMinima);
}

}  // namespace kiv
