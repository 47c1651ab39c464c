/*
 * Finds stepping inside upright ranges and rewrites the range list with it. detectSteppingRanges
 * runs an ExtremaTracker over each upright range that has at least three samples and lies within
 * the series; buildSteppingRanges turns the cycle minima and run-end markers into ranges, and
 * attachStepEvents gives these one event per minimum. Posture and stepping ranges are gathered in
 * two separate lists, which replace the input at the end.
 */
#include "core/analysis/SteppingRanges.h"

#include <algorithm>

#include "core/analysis/ExtremaTracker.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/StepDetectionSettings.h"

namespace kiv {

void detectSteppingRanges(const StepDetectionSettings& settings, const std::vector<std::uint16_t>& smoothed,
                          KivRangeDataList_Fast& list, std::uint16_t stepAmplitude)
{
    KivRangeDataList_Fast adjusted;
    KivRangeDataList_Fast stepping;
    adjusted.sampleFrequency = stepping.sampleFrequency = list.sampleFrequency;
    const std::uint32_t lastIndex = smoothed.empty() ? 0 : static_cast<std::uint32_t>(smoothed.size() - 1);
    // Set when the last cycle of an upright range may run past its end.
    bool extendRangeEnd = false;
    for (const auto& r : list.ranges()) {
        std::uint32_t first = r->firstSample;
        std::uint32_t last = r->lastSample;
        if (r->type == RANGE_SEDENTARY) {
            // A sedentary range gives up its first sample, or its first two when extendRangeEnd is
            // set, to the upright range before it. After upright 100..199, a sedentary range from
            // 200 starts at 201 or 202, and the upright one ends at 200 or 201.
            if (first != 0)
                ++first;
            if (extendRangeEnd) {
                ++first;
                extendRangeEnd = false;
            }
            // The upright range before it has taken every sample it had.
            if (first > last)
                continue;
        } else if (r->type == RANGE_UPRIGHT && last - first >= 2 && last <= lastIndex) {
            ExtremaTracker tracker;
            tracker.load(smoothed, first == 0 ? 0 : first + 1, last);
            extendRangeEnd = false;
            tracker.pairCycles(smoothed, settings.halfSecond, stepAmplitude, settings.cycleMinimum,
                               settings.cycleMaximum, settings.minimumSpacing, extendRangeEnd);
            last = std::min(last + (extendRangeEnd ? 2u : 1u), lastIndex);
            KivRangeDataList_Fast runs;
            runs.sampleFrequency = list.sampleFrequency;
            buildSteppingRanges(tracker.workingMinima, tracker.runEndMarkers, runs);
            attachStepEvents(runs, tracker.cycleAmplitudes, tracker.workingMinima);
            stepping.mergeRanges(runs);
        }
        adjusted.addRange(first, last, r->type);
    }
    // The loop walks this list's ranges, so they can be replaced only now.
    list.clear();
    list.mergeRanges(adjusted);
    list.mergeRanges(stepping);
}

void buildSteppingRanges(const std::map<std::uint32_t, std::uint16_t>& minima,
                         const std::vector<std::uint32_t>& runEnds, KivRangeDataList_Fast& steps)
{
    auto marker = runEnds.begin();
    bool open = false;
    std::uint32_t opening = 0;
    const auto close = [&] {
        // A marker equal to the opening leaves no sample for a range, and at 0 the marker - 1
        // would wrap.
        if (*marker > opening)
            steps.addRange(opening, *marker - 1, RANGE_STEPPING);
        ++marker;
    };
    const auto openAt = [&](std::uint32_t sample) {
        while (marker != runEnds.end() && *marker < sample)
            ++marker;
        open = true;
        opening = sample;
    };
    // With minima 10, 20, 30, 50, 60 and markers 35 and 65, the minimum at 50 closes 10..34 and
    // opens the next run, which is closed after the loop as 50..64.
    for (const auto& [sample, value] : minima) {
        if (!open) {
            openAt(sample);
            continue;
        }
        // The minima of the run up to its marker belong to the open range.
        if (marker == runEnds.end() || sample <= *marker)
            continue;
        close();
        openAt(sample);
    }
    // A run with no marker left adds no range.
    if (open && marker != runEnds.end())
        close();
}

void attachStepEvents(KivRangeDataList_Fast& steps, const std::map<std::uint32_t, std::uint16_t>& amplitudes,
                      const std::map<std::uint32_t, std::uint16_t>& minima)
{
    for (std::size_t i = 0; i < steps.count(); ++i) {
        auto* range = dynamic_cast<KivRangeData_Stepping*>(&steps.range(i));
        if (range == nullptr)
            continue;
        for (auto m = minima.lower_bound(range->firstSample); m != minima.end() && m->first <= range->lastSample;
             ++m) {
            const auto amplitude = amplitudes.find(m->first);
            // The rate stays 0 until computeSteppingCadence fills it. A minimum without a recorded
            // amplitude gets amplitude 0.
            StepEvent event;
            event.sample = m->first;
            event.amplitude = amplitude == amplitudes.end() ? 0 : static_cast<std::uint8_t>(amplitude->second & 0xFF);
            range->steps[m->first] = event;
        }
    }
}

}  // namespace kiv
