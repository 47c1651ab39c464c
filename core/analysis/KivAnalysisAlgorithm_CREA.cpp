#include "core/analysis/KivAnalysisAlgorithm_CREA.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/DailySedentaryStats.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/PostureRefinements.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/StepLevelHistogram.h"
#include "core/analysis/SteppingCadence.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/analysis/ValidDayActivity.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/analysis/copyValidationRanges.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

constexpr std::int32_t kTimeInBedTag = 0;

}  // namespace

KivAnalysisAlgorithm_CREA::KivAnalysisAlgorithm_CREA()
{
    sampleFrequency = kVbEquivalentFrequency;
}

double KivAnalysisAlgorithm_CREA::getProgress() const
{
    return 0.2 * AnalysisAlgorithm::getProgress() + 0.6 * stage_.progress.load();
}

bool KivAnalysisAlgorithm_CREA::canProcess(const DatxDataSection& section) const
{
    const auto* accelerometer = dynamic_cast<const DatxDataSection_Accelerometer*>(&section);
    return accelerometer != nullptr && section.kind == DATX_SECTION_ACCELEROMETER &&
           accelerometer->settings.axes == 3;
}

std::int32_t KivAnalysisAlgorithm_CREA::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    stage_.progress = 0.0;
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    // The refinements and statistics write into the section's chunks and move its selection.
    auto& section = const_cast<DatxDataSection_Accelerometer&>(
        static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
    if (section.channels.empty() || section.channels[0].empty())
        return kStatusOk;
    // The VANE pass builds its ten-per-second series from the raw samples.
    if (section.settings.sampleRate < kVbEquivalentFrequency)
        return kStatusDataMismatch;

    KivRangeDataList_Fast& mainList = outputs.mainRanges;
    sampleFrequency = kVbEquivalentFrequency;
    mainList.sampleFrequency = kVbEquivalentFrequency;
    outputs.thirdRanges.sampleFrequency = kVbEquivalentFrequency;
    applyVaneParams(stage_, inputs.params);
    runVaneStage(stage_, section, mainList, outputs.taggedRanges);
    setProgress(0.3);

    assignStepZLevels(section, mainList);
    setProgress(0.4);
    computeSteppingCadence(mainList);
    setProgress(0.45);
    const std::uint32_t perG = countsPerG(section);
    buildStepLevelHistogram(outputs.stepLevels, mainList, perG, midpointCode(section));
    detectCycling(section, mainList, outputs.stepLevels.referenceLevel);
    setProgress(0.5);
    reclassifyStillUpright(section, mainList);
    setProgress(0.6);

    const ValidationAlgorithm& validation = inputs.validator.getAlgorithm();
    copyValidationRanges(validation.ranges, mainList, {RANGE_NON_WEAR, RANGE_STUCK, RANGE_DATA_ERROR});
    setProgress(0.7);

    computeValidDayActivityAverages(validation.days, mainList, outputs.timeInBed);
    computeSedentaryRangeStats(section, mainList);
    setProgress(0.8);

    computeDailySedentaryStats(validation.days, section.chunkList, mainList, outputs.timeInBed);
    KivRangeDataList_Fast& beds = outputs.taggedRanges.getOrCreateRangeList(kTimeInBedTag);
    beds.sampleFrequency = mainList.sampleFrequency;
    TimeInBedStage bedStage(mainList.sampleFrequency);
    detectTimeInBed(bedStage, validation.days, mainList, beds, outputs.timeInBed);
    setProgress(0.9);

    detectSeatedTransport(perG, section.settings.sampleRate, mainList);
    setProgress(1.0);
    return kStatusOk;
}

}  // namespace kiv
