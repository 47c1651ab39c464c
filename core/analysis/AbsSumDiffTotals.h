#pragma once
// AbsSumDiff, the activity measure of the analysis: sums of the absolute differences between
// consecutive samples of an axis over a span.

#include <cstdint>
#include <vector>

namespace kiv {

class AccelDataChunkList;

class AbsSumDiffTotals {
public:
    // Differences of samples first + 1 .. last against their predecessors; all sums 0 when
    // last <= first. The columns must hold sample `last`.
    void computeSpan(std::uint32_t first, std::uint32_t last, const std::vector<std::uint16_t>& x,
                     const std::vector<std::uint16_t>& y, const std::vector<std::uint16_t>& z);

    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    // The same sums counting only differences of 2 or more.
    std::uint32_t xOver1 = 0;
    std::uint32_t yOver1 = 0;
    std::uint32_t zOver1 = 0;
    float factor = 1.0f;
};

// One x + y + z total per 15-second window of the chunk list's current selection. Windows
// share their boundary sample, and the difference between the last two samples never counts.
void computeAbsSumDiffPer15s(const AccelDataChunkList& chunkList, std::vector<std::uint32_t>& totals);

double radiansToDegrees(double angle);

}  // namespace kiv
