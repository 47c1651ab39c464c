#pragma once
// "VANE": the VANE classification pass once over a three-axis recording, with the default
// shortest sedentary and upright periods.

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_VANE : public AnalysisAlgorithm {
public:
    // Three-axis accelerometer data recorded at least ten times a second.
    bool canProcess(const DatxDataSection& section) const override;
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
};

}  // namespace kiv
