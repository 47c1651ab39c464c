#include "core/analysis/KivAnalysisAlgorithm_ValidationOnly.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/ThreeAxisSamples.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

bool KivAnalysisAlgorithm_ValidationOnly::canProcess(const DatxDataSection& section) const
{
    const auto* accelerometer = threeAxisAccelerometer(section);
    // The ranges count tenths of a second: a rate that is no whole number of samples per tenth
    // (below 10, or 25 Hz) cannot be counted so.
    const std::uint32_t rate = accelerometer != nullptr ? accelerometer->chunkList.settings.sampleRate : 0;
    return rate >= kOutputFrequency && rate % kOutputFrequency == 0;
}

std::int32_t KivAnalysisAlgorithm_ValidationOnly::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    setProgress(0.0);
    if (!canProcess(inputs.dataSection))
        return kStatusDataMismatch;
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection);
    const AccelDataChunkList& chunks = section.chunkList;
    if (chunks.totalSamples == 0)
        return kStatusOk;

    sampleFrequency = kOutputFrequency;
    outputs.mainRanges.sampleFrequency = kOutputFrequency;
    outputs.thirdRanges.sampleFrequency = kOutputFrequency;
    outputs.secondRanges.sampleFrequency = static_cast<std::int32_t>(chunks.settings.sampleRate);

    const std::uint32_t step = chunks.settings.sampleRate / kOutputFrequency;
    outputs.mainRanges.addRange(0, chunks.totalSamples / step, RANGE_SEDENTARY);

    const KivRangeDataList_Fast& validation = inputs.validator.getAlgorithm().ranges;
    const auto validationStep = static_cast<std::uint32_t>(validation.sampleFrequency) / kOutputFrequency;
    // A validation counting less often than the output has nothing this analysis could copy
    // sample for sample; the recording stays one sedentary span.
    if (validationStep > 0) {
        for (const auto& range : validation.ranges()) {
            if (range->type == RANGE_NON_WEAR || range->type == RANGE_STUCK)
                outputs.mainRanges.addRange(range->firstSample / validationStep, range->lastSample / validationStep,
                                            range->type);
        }
    }
    setProgress(1.0);
    return kStatusOk;
}

}  // namespace kiv
