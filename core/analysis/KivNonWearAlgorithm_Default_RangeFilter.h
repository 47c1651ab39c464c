#pragma once
// Non-wear as an hour or more without movement inside ranges of the given types, and non-wear
// of over six hours whose samples end frozen as a stuck sensor.
#include <cstdint>

#include "core/analysis/KivNonWearAlgorithm.h"

namespace kiv {

class KivRangeDataList_Fast;
struct ThreeAxisSamples;

class KivNonWearAlgorithm_Default_RangeFilter : public KivNonWearAlgorithm {
public:
    KivNonWearAlgorithm_Default_RangeFilter();

    void detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs,
                const std::set<KivRangeType>& types) override;

    std::int32_t minNonWearSeconds = 3600;
    std::int32_t stillTolerance = 2;

private:
    void findNonWear(const ThreeAxisSamples& samples, KivRangeDataList_Fast& mainList,
                     const std::set<KivRangeType>& types) const;
    static void markStuckEnds(const ThreeAxisSamples& samples, KivRangeDataList_Fast& mainList);
};

}  // namespace kiv
