#pragma once
// One 15-second epoch of a day under MORA validation.

#include <cstdint>

#include "core/validate/DiceFaceTable.h"

namespace kiv {

struct MoraEpoch {
    std::uint32_t firstSample = 0;
    std::uint32_t lastSample = 0;
    // Whole seconds: the division is done in integers.
    double duration = 0.0;
    std::int32_t face = FACE_UPRIGHT;
    std::uint32_t absSumDiff = 0;
    std::uint16_t meanX = 0;
    std::uint16_t meanY = 0;
    std::uint16_t meanZ = 0;
    // Filtered extrema of the x samples; 0 unless the epoch was a stepping candidate.
    std::uint32_t peakCount = 0;
};

}  // namespace kiv
