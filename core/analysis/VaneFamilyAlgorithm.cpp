/*
 * Provides the shared steps of algorithms that build on the VANE pass. runVanePass checks the
 * input, fills the main list and gives the steps their levels; refineStepsAndStillness and
 * finishWithSeatedTransport then work on that same list, in this order. Progress combines the base
 * class's figure with that of the stage, which the pass updates while it runs.
 */
#include "core/analysis/VaneFamilyAlgorithm.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/PostureRefinements.h"
#include "core/analysis/StepLevelHistogram.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

VaneFamilyAlgorithm::VaneFamilyAlgorithm()
{
    sampleFrequency = kVbEquivalentFrequency;
}

// With the pass complete and a base figure of 0.3 the result is 0.06 + 0.6 = 0.66.
double VaneFamilyAlgorithm::getProgress() const
{
    return 0.2 * AnalysisAlgorithm::getProgress() + 0.6 * stage_.progress.load();
}

bool VaneFamilyAlgorithm::canProcess(const DatxDataSection& section) const
{
    return threeAxisAccelerometer(section) != nullptr;
}

// Callers must test the returned pointer and not just the status: a section without samples ends
// the analysis with nullptr while the status stays kStatusOk.
DatxDataSection_Accelerometer* VaneFamilyAlgorithm::runVanePass(const AlgorithmInputs& inputs,
                                                                AlgorithmOutputs& outputs, std::int32_t& status)
{
    setProgress(0.0);
    stage_.progress = 0.0;
    status = kStatusOk;
    // The static_cast below depends on this check having found accelerometer data.
    if (!canProcess(inputs.dataSection)) {
        status = kStatusDataMismatch;
        return nullptr;
    }
    // The refinements and statistics write into the section's chunks and move its selection.
    auto& section = const_cast<DatxDataSection_Accelerometer&>(
        static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
    if (section.channels.empty() || section.channels[0].empty())
        return nullptr;
    // The pass builds its ten-per-second series from the raw samples.
    if (section.settings.sampleRate < kVbEquivalentFrequency) {
        status = kStatusDataMismatch;
        return nullptr;
    }

    sampleFrequency = kVbEquivalentFrequency;
    // Set before the pass runs, because the ranges it stores are counted at this frequency.
    outputs.mainRanges.sampleFrequency = kVbEquivalentFrequency;
    outputs.thirdRanges.sampleFrequency = kVbEquivalentFrequency;
    applyVaneParams(stage_, inputs.params);
    runVaneStage(stage_, section, outputs.mainRanges, outputs.taggedRanges);
    setProgress(0.3);
    assignStepZLevels(section, outputs.mainRanges);
    setProgress(0.4);
    return &section;
}

void VaneFamilyAlgorithm::refineStepsAndStillness(DatxDataSection_Accelerometer& section, AlgorithmOutputs& outputs)
{
    // Comes first because cycling detection needs the reference level the histogram yields; the
    // histogram in turn is built from the main list after runVanePass has assigned the step
    // levels.
    buildStepLevelHistogram(outputs.stepLevels, outputs.mainRanges, countsPerG(section), midpointCode(section));
    detectCycling(section, outputs.mainRanges, outputs.stepLevels.referenceLevel);
    setProgress(0.5);
    reclassifyStillUpright(section, outputs.mainRanges);
    setProgress(0.6);
}

void VaneFamilyAlgorithm::finishWithSeatedTransport(const DatxDataSection_Accelerometer& section,
                                                    AlgorithmOutputs& outputs)
{
    detectSeatedTransport(countsPerG(section), section.settings.sampleRate, outputs.mainRanges);
    setProgress(1.0);
}

}  // namespace kiv
