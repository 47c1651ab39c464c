#pragma once
// "CREA": the fullest classification of the VANE family. The VANE pass refined (cycling, still
// upright time, seated transport), the validation's ranges, step cadences, per-day activity and
// sedentary-bout statistics, and time in bed with primary and secondary lying.

#include "core/analysis/VaneFamilyAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_CREA : public VaneFamilyAlgorithm {
public:
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
};

}  // namespace kiv
