#pragma once

#include <cstdint>
#include <vector>

namespace kiv {

// Mean over 2 n + 1 samples centred on each sample; the first and last value are
// repeated beyond the edges. `output` gets one value per input value.
void centredMovingAverage(std::uint32_t n, const std::vector<std::uint16_t>& input,
                          std::vector<std::uint16_t>& output);

}  // namespace kiv
