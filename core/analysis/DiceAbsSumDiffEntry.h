#pragma once
// One 15-second entry of the dice-face summary: how long it lasts, how much the logger moved
// and which face was up.

#include <cstdint>

namespace kiv {

struct DiceAbsSumDiffEntry {
    std::uint32_t seconds = 0;
    std::uint32_t absSumDiff = 0;
    // A posture type: 200 upright, 150 upside down, 102 to 105 lying left, right, back, front.
    std::int32_t postureCode = 0;

    bool operator==(const DiceAbsSumDiffEntry&) const = default;
};

}  // namespace kiv
