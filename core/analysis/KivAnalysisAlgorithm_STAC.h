#pragma once
// "STAC": sitting and standing from the thigh's tilt at the recording's own rate, without step
// detection, with upright bouts and time in bed. Marks first, in every sample-by-sample chunk,
// where the thigh's pitch class changes, for the rise and sit checks.

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_STAC : public AnalysisAlgorithm {
public:
    // Three-axis accelerometer data.
    bool canProcess(const DatxDataSection& section) const override;
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
};

}  // namespace kiv
