#pragma once
// Algorithm of the ROQ3S period records: each record covers whole 15-second periods with one
// posture, a step count and how long of it was spent stepping. Sample numbers count tenths of
// a second; a range of more than two hours is non-wear.

#include <cstdint>

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class KivAnalysisAlgorithm_ROQ : public AnalysisAlgorithm {
public:
    static constexpr std::uint32_t kOutputFrequency = 10;
    static constexpr std::uint32_t kPeriodSeconds = 15;
    static constexpr float kMostSteppingSeconds = 15.0f;
    static constexpr std::uint32_t kLongestWornSeconds = 7200;

    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
    bool canProcess(const DatxDataSection& section) const override;
};

}  // namespace kiv
