/*
 * Runs the classification in a fixed order: raw samples become a ten-per-second posture series,
 * its average yields the posture ranges, short ranges are absorbed, upright bouts are recorded and
 * stepping is detected. Every step after the conversion works on the main list left by the one
 * before, and progress is raised in between for pollers.
 */
#include "core/analysis/VaneStage.h"

#include <cstdint>
#include <vector>

#include "core/analysis/AlgorithmParams_VANE.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/PostureRanges.h"
#include "core/analysis/SampleSmoothing.h"
#include "core/analysis/StepDetectionSettings.h"
#include "core/analysis/SteppingRanges.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/VbEquivalentSamples.h"

namespace kiv {

namespace {

constexpr std::int32_t kUprightBoutsTag = 2;
constexpr std::uint32_t kAverageHalfWidth = kVbEquivalentFrequency / 2;
constexpr std::uint16_t kMinLevel = 1;
constexpr std::uint16_t kMaxLevel = 150;
constexpr float kUpFraction = 0.5f;
constexpr float kDownFraction = 0.3f;
constexpr std::uint16_t kStepAmplitude = 22;

}  // namespace

void applyVaneParams(VaneStage& stage, const AlgorithmParams& params)
{
    // The name and the class must both match; otherwise the stage keeps its current periods.
    if (params.name != AlgorithmParams_VANE::kName)
        return;
    if (const auto* vane = dynamic_cast<const AlgorithmParams_VANE*>(&params)) {
        stage.minSedentarySeconds = static_cast<double>(vane->minSedentarySeconds);
        stage.minUprightSeconds = static_cast<double>(vane->minUprightSeconds);
    }
}

void runVaneStage(VaneStage& stage, const DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& mainList,
                  TaggedRangeLists& tagged)
{
    stage.progress = 0.0;
    std::vector<std::uint16_t> converted;
    makeVbEquivalentSamplesFromChunks(section, converted);
    stage.progress = 0.1;

    {
        std::vector<std::uint16_t> averaged;
        // The average serves only the posture ranges, so it lives in this block and its memory is
        // freed before the later steps.
        boxcarAverage(kAverageHalfWidth, converted, averaged);
        stage.progress = 0.2;
        classifyPostureRanges(averaged, mainList, postureThreshold(kMinLevel, kMaxLevel, kUpFraction),
                              postureThreshold(kMinLevel, kMaxLevel, kDownFraction));
    }
    stage.progress = 0.3;

    absorbShortRanges(mainList, minimumPeriodSamples(stage.minSedentarySeconds, kVbEquivalentFrequency),
                      minimumPeriodSamples(stage.minUprightSeconds, kVbEquivalentFrequency));
    stage.progress = 0.6;

    // Placed after the absorption, so that ranges too short to stand do not get a bout, and before
    // stepping detection works on the main list.
    buildUprightBouts(mainList, tagged.getOrCreateRangeList(kUprightBoutsTag));
    std::vector<std::uint16_t> smoothed;
    // Smoothing starts again from the converted series, not from the average, so stepping
    // detection gets a signal that has not been through the posture averaging.
    smoothSamples(converted, smoothed);
    stage.progress = 0.7;

    detectSteppingRanges(StepDetectionSettings(kVbEquivalentFrequency), smoothed, mainList, kStepAmplitude);
    stage.progress = 1.0;
}

}  // namespace kiv
