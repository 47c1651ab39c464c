/*
 * Sums how much neighbouring samples differ, per axis over a span and for all axes together per
 * 15-second window. computeAbsSumDiffPer15s() cuts the samples into windows and calls
 * computeSpan() on each, which runs sumAxis() once per axis.
 */
#include "core/analysis/AbsSumDiffTotals.h"

#include <algorithm>
#include <cstdlib>

#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {

namespace {

// Samples 10, 11, 14 differ by 1 and 3, which gives all = 4 and over1 = 3. The values are widened
// to int first so that a falling signal gives a negative difference for abs().
void sumAxis(std::uint32_t first, std::uint32_t last, const std::vector<std::uint16_t>& column, std::uint32_t& all,
             std::uint32_t& over1)
{
    all = 0;
    over1 = 0;
    for (std::uint32_t i = first + 1; i <= last; ++i) {
        const auto d = static_cast<std::uint32_t>(std::abs(int{column[i]} - int{column[i - 1]}));
        all += d;
        if (d >= 2)
            over1 += d;
    }
}

}  // namespace

void AbsSumDiffTotals::computeSpan(std::uint32_t first, std::uint32_t last, const std::vector<std::uint16_t>& xs,
                                   const std::vector<std::uint16_t>& ys, const std::vector<std::uint16_t>& zs)
{
    x = y = z = xOver1 = yOver1 = zOver1 = 0;
    if (last <= first)
        return;
    sumAxis(first, last, xs, x, xOver1);
    sumAxis(first, last, ys, y, yOver1);
    sumAxis(first, last, zs, z, zOver1);
}

void computeAbsSumDiffPer15s(const AccelDataChunkList& chunkList, std::vector<std::uint32_t>& totals)
{
    std::vector<std::uint16_t> x, y, z;
    chunkList.getChannels(x, y, z);
    const auto n = static_cast<std::uint32_t>(std::min({x.size(), y.size(), z.size()}));
    const std::uint32_t window = 15 * chunkList.settings.sampleRate;
    // With no samples n - 1 would wrap around, and with a window of 0 the loop would never
    // advance.
    if (n < 2 || window == 0)
        return;
    AbsSumDiffTotals span;
    // At a sample rate of 20 the window is 300. With 1000 samples the spans are 0-300, 300-600,
    // 600-900 and 900-998. Totals are appended; what the vector already holds stays.
    for (std::uint32_t c = 0; c < n - 1; c += window) {
        span.computeSpan(c, std::min(c + window, n - 2), x, y, z);
        totals.push_back(span.x + span.y + span.z);
    }
}

double radiansToDegrees(double angle)
{
    return angle * 180.0 / 3.14159265359;
}

}  // namespace kiv
