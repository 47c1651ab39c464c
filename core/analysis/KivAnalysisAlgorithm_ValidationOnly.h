#pragma once
// The verification road's analysis: no posture classification, only the validation's result
// as ranges. The whole recording is one sedentary span, cut by the non-wear and stuck-sensor
// stretches the validation found; sample numbers count tenths of a second.

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_ValidationOnly : public AnalysisAlgorithm {
public:
    static constexpr std::uint32_t kOutputFrequency = 10;

    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
    // Three-axis accelerometer data recorded at least as often as the output counts.
    bool canProcess(const DatxDataSection& section) const override;
};

}  // namespace kiv
