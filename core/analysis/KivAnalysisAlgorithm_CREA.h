#pragma once
// "CREA": the fullest classification of the VANE family. The VANE pass refined (cycling, still
// upright time, seated transport), the validation's ranges, step cadences, per-day activity and
// sedentary-bout statistics, and time in bed with primary and secondary lying.

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/VaneStage.h"

namespace kiv {

class KivAnalysisAlgorithm_CREA : public AnalysisAlgorithm {
public:
    KivAnalysisAlgorithm_CREA();

    // The VANE pass is most of the work: it makes up 0.6 of the figure, the later steps 0.2;
    // the figure ends at 0.8.
    double getProgress() const override;
    bool canProcess(const DatxDataSection& section) const override;
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;

private:
    VaneStage stage_;
};

}  // namespace kiv
