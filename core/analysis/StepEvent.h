#pragma once
// One stride of a stepping range, keyed by its sample in the range's map.

#include <cstdint>

namespace kiv {

struct StepEvent {
    std::uint32_t sample = 0;
    std::uint16_t level = 0;
    float rate = 0.0f;
    std::uint8_t amplitude = 0;
};

}  // namespace kiv
