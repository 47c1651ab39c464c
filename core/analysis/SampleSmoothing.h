#pragma once
// The two smoothings of the ten-per-second posture series: a running mean for the posture
// thresholds and a 1-2-1 filter for the step cycles.

#include <cstdint>
#include <vector>

namespace kiv {

// out[j] is the mean of in[j + 1 - k .. j + 1 + k], the first and last samples standing in for
// the samples beyond the ends. One value per input sample.
void boxcarAverage(std::uint32_t k, const std::vector<std::uint16_t>& in, std::vector<std::uint16_t>& out);

// (in[i-1] + 2 in[i] + in[i+1]) / 4, the end samples weighted 3 to 1 with their neighbour.
void smoothSamples(const std::vector<std::uint16_t>& in, std::vector<std::uint16_t>& out);

}  // namespace kiv
