/*
 * Classifies a three-axis accelerometer recording in one pass. canProcess admits the section, and
 * analyse repeats that check before its downcast, stops early with an OK status when there are no
 * x samples, and gives the output lists their time bases. The classification itself is left to
 * runVaneStage, which gets the main and tagged lists.
 */
#include "core/analysis/KivAnalysisAlgorithm_VANE.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/analysis/VaneStage.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

bool KivAnalysisAlgorithm_VANE::canProcess(const DatxDataSection& section) const
{
    const auto* accelerometer = threeAxisAccelerometer(section);
    // Below ten samples a second there is no ten-per-second series to classify.
    return accelerometer != nullptr && accelerometer->chunkList.settings.sampleRate >= kVbEquivalentFrequency;
}

std::int32_t KivAnalysisAlgorithm_VANE::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection);
    if (section.channels.empty() || section.channels[0].empty())
        return kStatusOk;

    // Main and third ranges count tenths of a second while second ranges count raw samples, so
    // sample numbers must be scaled before lists are compared.
    sampleFrequency = kVbEquivalentFrequency;
    outputs.mainRanges.sampleFrequency = kVbEquivalentFrequency;
    outputs.thirdRanges.sampleFrequency = kVbEquivalentFrequency;
    outputs.secondRanges.sampleFrequency = static_cast<std::int32_t>(section.settings.sampleRate);
    VaneStage stage;
    runVaneStage(stage, section, outputs.mainRanges, outputs.taggedRanges);
    setProgress(1.0);
    return kStatusOk;
}

}  // namespace kiv
