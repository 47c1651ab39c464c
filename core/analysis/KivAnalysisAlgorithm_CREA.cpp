/*
 * Runs the VANE pass and then a fixed chain of stages that share one list, outputs.mainRanges.
 * Validation's ranges are copied in before the day averages, the sedentary statistics and the bed
 * search, so these stages see the list with those ranges included. Moving a stage therefore
 * changes what the later ones work from.
 */
#include "core/analysis/KivAnalysisAlgorithm_CREA.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/DailySedentaryStats.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/SteppingCadence.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/analysis/ValidDayActivity.h"
#include "core/analysis/copyValidationRanges.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

std::int32_t KivAnalysisAlgorithm_CREA::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    std::int32_t status = kStatusOk;
    DatxDataSection_Accelerometer* refined = runVanePass(inputs, outputs, status);
    // A null section ends the run with the status runVanePass left behind; it stays kStatusOk if
    // the pass set none.
    if (refined == nullptr)
        return status;
    DatxDataSection_Accelerometer& section = *refined;
    KivRangeDataList_Fast& mainList = outputs.mainRanges;

    computeSteppingCadence(mainList);
    setProgress(0.45);
    refineStepsAndStillness(section, outputs);

    const ValidationAlgorithm& validation = inputs.validator.getAlgorithm();
    copyValidationRanges(validation.ranges, mainList, {RANGE_NON_WEAR, RANGE_STUCK, RANGE_DATA_ERROR});
    setProgress(0.7);

    computeValidDayActivityAverages(validation.days, mainList, outputs.timeInBed);
    computeSedentaryRangeStats(section, mainList);
    setProgress(0.8);

    computeDailySedentaryStats(validation.days, section.chunkList, mainList, outputs.timeInBed);
    KivRangeDataList_Fast& beds = outputs.taggedRanges.getOrCreateRangeList(kTimeInBedTag);
    // Beds take the main list's rate, as the stage does, so that sample numbers in both lists
    // count the same unit.
    beds.sampleFrequency = mainList.sampleFrequency;
    TimeInBedStage bedStage(mainList.sampleFrequency);
    detectTimeInBed(bedStage, validation.days, mainList, beds, outputs.timeInBed);
    setProgress(0.9);

    finishWithSeatedTransport(section, outputs);
    return kStatusOk;
}

}  // namespace kiv
