#pragma once
// "GHLA": the refined VANE pass of "CREA" without its cadences and day statistics, keeping
// validation's non-wear and stuck ranges, with its own time-in-bed rules.

#include "core/analysis/VaneFamilyAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_GHLA : public VaneFamilyAlgorithm {
public:
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
};

}  // namespace kiv
