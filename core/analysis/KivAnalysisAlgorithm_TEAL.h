#pragma once
// "TEAL": the classification core, then lying found in long sideways sedentary periods and
// non-wear in long motionless sedentary and upright periods.
#include <memory>

#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"
#include "core/analysis/KivLyingAlgorithm.h"
#include "core/analysis/KivNonWearAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_TEAL : public KivAnalysisAlgorithm_VbEquivalent {
public:
    KivAnalysisAlgorithm_TEAL();

    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;

    std::unique_ptr<KivNonWearAlgorithm> nonWearPass;
    std::unique_ptr<KivLyingAlgorithm> lyingPass;
};

}  // namespace kiv
