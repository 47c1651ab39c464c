/*
 * Classifies posture directly from the accelerometer chunks and derives the statistics, upright
 * bouts and beds from the resulting main ranges. Orientation changes have to be marked before
 * classifyStacPostures runs, since its state machine works on the same chunks. Bouts and beds go
 * to tagged lists and leave the main list to the postures.
 */
#include "core/analysis/KivAnalysisAlgorithm_STAC.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/OrientationChanges.h"
#include "core/analysis/PostureRanges.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/StacPostureState.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/validate/DatxFileValidator.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

namespace {

// The tags are the keys under which the lists are found in outputs.taggedRanges; they must differ,
// or beds and upright bouts would share one list.
constexpr std::int32_t kTimeInBedTag = 0;
constexpr std::int32_t kUprightBoutsTag = 2;

}  // namespace

bool KivAnalysisAlgorithm_STAC::canProcess(const DatxDataSection& section) const
{
    return threeAxisAccelerometer(section) != nullptr;
}

std::int32_t KivAnalysisAlgorithm_STAC::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    // This check is what makes the static_cast below valid.
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    // The transition entries and the range statistics are written into the section's chunks.
    auto& section = const_cast<DatxDataSection_Accelerometer&>(
        static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
    // A recording without samples is a success with no ranges; it returns before any list is given
    // a sample rate.
    if (section.chunkList.totalSamples == 0)
        return kStatusOk;

    markOrientationChanges(section.chunkList, static_cast<double>(section.settings.rangeG),
                           section.settings.fullScale());

    const auto rate = static_cast<std::int32_t>(section.settings.sampleRate);
    sampleFrequency = section.settings.sampleRate;
    outputs.mainRanges.sampleFrequency = rate;
    outputs.thirdRanges.sampleFrequency = rate;
    StacPostureState state;
    classifyStacPostures(state, section.chunkList, outputs.mainRanges);

    // Needs the sedentary ranges, so it can only follow the classification.
    computeSedentaryRangeStats(section, outputs.mainRanges);
    buildUprightBouts(outputs.mainRanges, outputs.taggedRanges.getOrCreateRangeList(kUprightBoutsTag));

    // Beds stay at the recording's rate, like every range they are compared with.
    KivRangeDataList_Fast& beds = outputs.taggedRanges.getOrCreateRangeList(kTimeInBedTag);
    beds.sampleFrequency = rate;
    TimeInBedStage stage(rate);
    detectTimeInBed(stage, inputs.validator.getAlgorithm().days, outputs.mainRanges, beds, outputs.timeInBed);

    setProgress(1.0);
    return kStatusOk;
}

}  // namespace kiv
