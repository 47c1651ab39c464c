#pragma once
// How a logger family samples when programmed: resolution, rate, compression and range.

#include <cstdint>

namespace kiv {

struct SamplingBlock {
    std::uint8_t bits = 8;
    std::uint8_t frequencyHz = 20;
    std::uint8_t compression = 7;
    // 0: +/-2 g, 1: +/-4 g, anything else: +/-8 g.
    std::int32_t sensitivityCode = 0;

    // The range in g that the sensitivity code stands for.
    int rangeG() const { return sensitivityCode == 0 ? 2 : sensitivityCode == 1 ? 4 : 8; }
};

}  // namespace kiv
