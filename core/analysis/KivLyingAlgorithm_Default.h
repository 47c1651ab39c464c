#pragma once
// Lying as a long sedentary period with the thigh turned sideways (y beyond about +-0.45 g for
// 15 minutes), and non-wear of four hours or more found inside such a period.
#include <cstdint>
#include <vector>

#include "core/analysis/KivLyingAlgorithm.h"
#include "core/analysis/KivRangeDataList_Fast.h"

namespace kiv {

struct ThreeAxisSamples;

class KivLyingAlgorithm_Default : public KivLyingAlgorithm {
public:
    KivLyingAlgorithm_Default();

    void reset() override;
    void detect(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override;

    // Raw y values below `lower`, or above `upper`, are sideways.
    static std::uint16_t lowerLimit(std::uint32_t fullScale, std::uint32_t rangeG);
    static std::uint16_t upperLimit(std::uint32_t fullScale, std::uint32_t rangeG);

    // Lying candidates and the non-wear found inside them.
    KivRangeDataList_Fast lyingRanges;
    KivRangeDataList_Fast spareRanges;
    std::int32_t minNonWearSeconds = 14400;
    std::int32_t stillTolerance = 3;
    // One bit per range of lyingRanges: set when the range is applied to the main list.
    std::vector<bool> selection;

private:
    void findCandidates(const ThreeAxisSamples& samples, const KivRangeDataList_Fast& mainList);
    void findNonWear(const ThreeAxisSamples& samples);
};

}  // namespace kiv
