/*
 * Turns the x axis of an accelerometer section into sedentary, upright and stepping ranges.
 * analyse resets the settings and buffers, fills the shared `samples` buffer from one-axis or
 * three-axis data, lets classifySamples build the ranges, then adds statistics to them. The sample
 * buffers are members that live only for one run, and each is freed after its last use to hold
 * memory down on long recordings.
 */
#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"

#include "base/Log.h"
#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams_VANE.h"
#include "core/analysis/AlgorithmParams_VbEquivalent.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/PostureRanges.h"
#include "core/analysis/SampleSmoothing.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/StepDetectionSettings.h"
#include "core/analysis/SteppingRanges.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

namespace {

constexpr std::int32_t kUprightBoutsTag = 2;
constexpr std::uint16_t kOneAxisMinLevel = 4;

void release(std::vector<std::uint16_t>& series)
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity allocated.
    std::vector<std::uint16_t>().swap(series);
}

}  // namespace

KivAnalysisAlgorithm_VbEquivalent::KivAnalysisAlgorithm_VbEquivalent()
{
    sampleFrequency = kVbEquivalentFrequency;
}

bool KivAnalysisAlgorithm_VbEquivalent::canProcess(const DatxDataSection& section) const
{
    return section.kind == DATX_SECTION_ACCELEROMETER &&
           dynamic_cast<const DatxDataSection_Accelerometer*>(&section) != nullptr;
}

void KivAnalysisAlgorithm_VbEquivalent::recomputeThresholds()
{
    // The thresholds are derived values, so this must run again after any change to the levels or
    // fractions, as analyse does for one-axis data.
    upThreshold = postureThreshold(minLevel, maxLevel, upFraction);
    downThreshold = postureThreshold(minLevel, maxLevel, downFraction);
}

void KivAnalysisAlgorithm_VbEquivalent::initialiseParameters(const AlgorithmParams& params)
{
    // Everything is set back first, so an object used twice keeps no levels, inversion or samples
    // from its last run. progressScale is left alone because it belongs to the caller.
    maxLevel = 150;
    minLevel = 1;
    minSedentarySeconds = minUprightSeconds = 10.0;
    stepAmplitude = 22;
    upFraction = 0.5f;
    downFraction = 0.3f;
    recomputeThresholds();
    release(samples);
    release(averagedSamples);
    release(smoothedSamples);
    invertData = false;

    // A record counts only when both its name and its dynamic type match; any other record leaves
    // the defaults in place.
    if (params.name == AlgorithmParams_VbEquivalent::kName) {
        if (const auto* vb = dynamic_cast<const AlgorithmParams_VbEquivalent*>(&params)) {
            invertData = vb->invertData;
            if (invertData)
                KIVLOG(INFO) << "Invert data analysis";
        }
    }
    if (params.name == AlgorithmParams_VANE::kName) {
        if (const auto* vane = dynamic_cast<const AlgorithmParams_VANE*>(&params)) {
            minSedentarySeconds = static_cast<double>(vane->minSedentarySeconds);
            minUprightSeconds = static_cast<double>(vane->minUprightSeconds);
        }
    }
}

std::int32_t KivAnalysisAlgorithm_VbEquivalent::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    // The chunk list's selection is the only thing the statistics change in the section: it is
    // scratch state that every reader sets before it reads.
    auto& section = const_cast<DatxDataSection_Accelerometer&>(
        static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
    initialiseParameters(inputs.params);

    const std::vector<std::uint16_t> none;
    const std::vector<std::uint16_t>& x = section.channels.empty() ? none : section.channels[0];
    if (section.settings.axes == 1) {
        // One-axis data starts from a higher lowest level than the default of 1, and the
        // thresholds just computed depend on it.
        minLevel = kOneAxisMinLevel;
        recomputeThresholds();
        samples.reserve(x.size());
        // One-axis values are used as they are, without resampling; inversion mirrors them on the
        // 8-bit scale, so 200 becomes 55.
        for (const std::uint16_t v : x)
            samples.push_back(invertData ? static_cast<std::uint16_t>(255 - v) : v);
    } else if (section.settings.axes == 3) {
        // Below ten samples a second there is no ten-per-second series to classify.
        if (section.settings.sampleRate < kVbEquivalentFrequency)
            return kStatusDataMismatch;
        makeVbEquivalentSamples(x, samples, section.settings.fullScale(), section.settings.rangeG,
                                section.settings.sampleRate, invertData);
    } else {
        return kStatusDataMismatch;
    }

    setProgress(0.05 * progressScale);
    outputs.mainRanges.sampleFrequency = static_cast<std::int32_t>(sampleFrequency);
    classifySamples(outputs.mainRanges, outputs.taggedRanges);
    release(samples);
    // The statistics need the finished main list, and they read the section itself, which is why
    // `samples` can be freed before this call.
    computeSedentaryRangeStats(section, outputs.mainRanges);
    return kStatusOk;
}

void KivAnalysisAlgorithm_VbEquivalent::classifySamples(KivRangeDataList_Fast& list, TaggedRangeLists& tagged)
{
    // The window is half a second, 5 samples at ten a second. Posture is judged on this averaged
    // series and stepping on the separately smoothed one, both made from the same untouched
    // `samples`.
    boxcarAverage(sampleFrequency / 2, samples, averagedSamples);
    setProgress(0.1 * progressScale);
    smoothSamples(samples, smoothedSamples);
    setProgress(0.2 * progressScale);
    classifyPostureRanges(averagedSamples, list, upThreshold, downThreshold);
    release(averagedSamples);
    setProgress(0.3 * progressScale);
    // Short periods are absorbed before the bouts are built, so that the bouts rest on the cleaned
    // list. The limits are converted from seconds to samples at this list's rate.
    absorbShortRanges(list, minimumPeriodSamples(minSedentarySeconds, sampleFrequency),
                      minimumPeriodSamples(minUprightSeconds, sampleFrequency));
    setProgress(0.6 * progressScale);
    // The upright bouts are built before step detection is handed the list, so they reflect
    // posture alone.
    buildUprightBouts(list, tagged.getOrCreateRangeList(kUprightBoutsTag));
    detectSteppingRanges(StepDetectionSettings(sampleFrequency), smoothedSamples, list, stepAmplitude);
    release(smoothedSamples);
    setProgress(progressScale);
}

}  // namespace kiv
