#pragma once
// How long a sedentary range stays still and how much it moves.

#include <cstdint>

namespace kiv {

class AccelDataChunkList;

class StillnessStats {
public:
    static constexpr double kLongestMeanStillSeconds = 1800.0;

    virtual ~StillnessStats() = default;

    // Over chunk samples [first, last]; leaves the list selecting them. The long-movement count
    // adds to what earlier calls counted.
    void compute(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last);

    double meanStillSeconds = 0.0;
    float normalisedStillness = 0.0f;
    std::uint32_t longMovementCount = 0;
    std::uint32_t medianAbsSumDiff15s = 0;
};

}  // namespace kiv
