#pragma once
// A running order statistic over a sliding window of small unsigned codes, kept as a count
// per possible code so that each slide costs one add and one remove.
#include <cstdint>
#include <vector>

namespace kiv {

struct QuantileWindow {
    std::vector<std::uint32_t> counts;
    std::uint32_t smallest = 0;
    std::uint32_t halfWidth = 0;
    // 1-based, counting from the smallest code present.
    std::uint32_t rank = 0;
};

// The rank of the lower quartile of a window of 2 x halfWidth + 1 values.
std::uint32_t lowerQuartileRank(std::uint32_t halfWidth);

// out[j] = the lower quartile of series[j - k .. j + k], the edge values repeated at either end.
// Codes at or above fullScale count as the largest code.
void slidingLowerQuartile(QuantileWindow& window, std::uint32_t k, const std::vector<std::uint16_t>& series,
                          std::vector<std::uint16_t>& out, std::uint32_t fullScale);

// The first code at which the running count from the smallest code reaches the window's rank.
std::uint16_t histogramQuantile(const QuantileWindow& window);

}  // namespace kiv
