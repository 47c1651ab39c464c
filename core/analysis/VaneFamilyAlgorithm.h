#pragma once
// Base of the algorithms that refine the VANE pass ("CREA", "GHLA"): the pass itself, run into
// the main list at ten samples a second, and the progress figure that weighs it.

#include "core/analysis/AnalysisAlgorithm.h"
#include "core/analysis/VaneStage.h"

namespace kiv {

class DatxDataSection_Accelerometer;

class VaneFamilyAlgorithm : public AnalysisAlgorithm {
public:
    VaneFamilyAlgorithm();

    // The VANE pass is most of the work: it makes up 0.6 of the figure, the later steps 0.2;
    // the figure ends at 0.8.
    double getProgress() const override;
    // Three-axis accelerometer data.
    bool canProcess(const DatxDataSection& section) const override;

protected:
    static constexpr std::int32_t kTimeInBedTag = 0;

    // Runs the pass and gives each step its level; returns the section the later steps refine,
    // or nullptr with `status` set when the analysis ends here.
    DatxDataSection_Accelerometer* runVanePass(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs,
                                               std::int32_t& status);
    // Cycling from the step levels, then still upright time as sedentary.
    void refineStepsAndStillness(DatxDataSection_Accelerometer& section, AlgorithmOutputs& outputs);
    // The last step: seated transport among the finished sedentary ranges.
    void finishWithSeatedTransport(const DatxDataSection_Accelerometer& section, AlgorithmOutputs& outputs);

private:
    VaneStage stage_;
};

}  // namespace kiv
