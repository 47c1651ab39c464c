/*
 * Takes the section returned by runVanePass through one straight sequence of stages on
 * outputs.mainRanges. Validation's ranges go in before the sedentary statistics and the bed
 * search, because both read the list afterwards. Beds are kept in a tagged list of their own.
 */
#include "core/analysis/KivAnalysisAlgorithm_GHLA.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/GhlaTimeInBed.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/TaggedRangeLists.h"
#include "core/analysis/copyValidationRanges.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

std::int32_t KivAnalysisAlgorithm_GHLA::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    std::int32_t status = kStatusOk;
    DatxDataSection_Accelerometer* refined = runVanePass(inputs, outputs, status);
    if (refined == nullptr)
        return status;
    DatxDataSection_Accelerometer& section = *refined;
    KivRangeDataList_Fast& mainList = outputs.mainRanges;

    refineStepsAndStillness(section, outputs);
    // RANGE_DATA_ERROR is not among the types asked for here, unlike in the CREA algorithm.
    copyValidationRanges(inputs.validator.getAlgorithm().ranges, mainList, {RANGE_NON_WEAR, RANGE_STUCK});
    setProgress(0.7);
    computeSedentaryRangeStats(section, mainList);
    setProgress(0.8);

    KivRangeDataList_Fast& beds = outputs.taggedRanges.getOrCreateRangeList(kTimeInBedTag);
    beds.sampleFrequency = mainList.sampleFrequency;
    GhlaBedStage stage(mainList.sampleFrequency);
    // The bed rules get the whole validator, not just its list of days.
    detectTimeInBedGhla(stage, mainList, beds, inputs.validator, outputs.timeInBed);
    setProgress(0.9);

    finishWithSeatedTransport(section, outputs);
    return kStatusOk;
}

}  // namespace kiv
