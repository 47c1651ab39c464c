#include "core/analysis/KivAnalysisAlgorithm_TEAL.h"

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/KivLyingAlgorithm_Default.h"
#include "core/analysis/KivNonWearAlgorithm_Default_RangeFilter.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

KivAnalysisAlgorithm_TEAL::KivAnalysisAlgorithm_TEAL()
    : nonWearPass(std::make_unique<KivNonWearAlgorithm_Default_RangeFilter>()),
      lyingPass(std::make_unique<KivLyingAlgorithm_Default>())
{
}

std::int32_t KivAnalysisAlgorithm_TEAL::analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs)
{
    // A section of another kind is refused like every other algorithm refuses it, rather than
    // reported as a good analysis with nothing in it.
    const std::int32_t status = KivAnalysisAlgorithm_VbEquivalent::analyse(inputs, outputs);
    if (status != kStatusOk)
        return status;
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection);
    if (section.settings.axes != 3)
        return status;
    lyingPass->reset();
    lyingPass->detect(inputs, outputs);
    nonWearPass->detect(inputs, outputs, {RANGE_SEDENTARY, RANGE_UPRIGHT});
    return status;
}

}  // namespace kiv
