#pragma once
// How long a sedentary range stays still and how much it moves.

#include <cstdint>

namespace kiv {

class StillnessStats {
public:
    virtual ~StillnessStats() = default;

    double meanStillSeconds = 0.0;
    float normalisedStillness = 0.0f;
    std::uint32_t longMovementCount = 0;
    std::uint32_t medianAbsSumDiff15s = 0;
};

}  // namespace kiv
