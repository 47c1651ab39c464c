#pragma once
// The classification core: sedentary, upright and stepping ranges at ten samples a second,
// with the upright bouts in tagged list 2 and posture and stillness statistics on every
// sedentary range. Works on the legacy 8-bit scale of the x axis.

#include <cstdint>
#include <vector>

#include "core/analysis/AnalysisAlgorithm.h"

namespace kiv {

class AlgorithmParams;
class DatxDataSection_Accelerometer;
class KivRangeDataList_Fast;
class TaggedRangeLists;

class KivAnalysisAlgorithm_VbEquivalent : public AnalysisAlgorithm {
public:
    KivAnalysisAlgorithm_VbEquivalent();

    // Accelerometer sections; the axis count is checked by analyse.
    bool canProcess(const DatxDataSection& section) const override;
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;
    void initialiseParameters(const AlgorithmParams& params);

    std::vector<std::uint16_t> samples;
    std::vector<std::uint16_t> averagedSamples;
    std::vector<std::uint16_t> smoothedSamples;
    std::uint16_t maxLevel = 150;
    std::uint16_t minLevel = 1;
    double minSedentarySeconds = 10.0;
    double minUprightSeconds = 10.0;
    float upFraction = 0.5f;
    float downFraction = 0.3f;
    std::uint16_t upThreshold = 75;
    std::uint16_t downThreshold = 46;
    std::uint16_t stepAmplitude = 22;
    bool invertData = false;
    // Scales every progress value, for algorithms that run the classification as one stage.
    double progressScale = 1.0;

protected:
    // The classification sequence over `samples` into the list and tagged list 2.
    void classifySamples(KivRangeDataList_Fast& list, TaggedRangeLists& tagged);
    void recomputeThresholds();
};

}  // namespace kiv
