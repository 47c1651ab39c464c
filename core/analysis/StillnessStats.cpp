/*
 * Measures a sedentary range by its selected chunks: the mean length of the compressed, still
 * ones, the number of long uncompressed ones and the median movement per 15 seconds.
 */
#include "core/analysis/StillnessStats.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/analysis/OrientationStats.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {

namespace {

constexpr double kLongMovementSeconds = 120.0;
constexpr double kFlankedMovementSeconds = 30.0;

}  // namespace

void StillnessStats::compute(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    // A range that cannot be selected is treated as having no chunks: the mean becomes not a
    // number, and the median keeps its value.
    bool selected = true;
    try {
        chunks.selectSampleRange(first, last);
    } catch (const AccelDataChunkList::InvalidChunkRangeSelection&) {
        selected = false;
    }
    const double rate = chunks.settings.sampleRate;
    const std::uint32_t count = selected ? chunks.getSelectedChunkCount() : 0;

    // A range without compressed chunks has no still stretch to average: not a number on
    // purpose, so that readers can tell it from a range of very short still stretches.
    double stillSeconds = 0.0;
    double stillChunks = 0.0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        if (chunk.isCompressed()) {
            stillSeconds += chunk.getSampleCount() / rate;
            stillChunks += 1.0;
        }
    }
    meanStillSeconds = stillChunks > 0 ? stillSeconds / stillChunks : std::numeric_limits<double>::quiet_NaN();
    // Not a number compares false here and so passes the cap unchanged.
    if (meanStillSeconds > kLongestMeanStillSeconds)
        meanStillSeconds = kLongestMeanStillSeconds;

    // The first and last chunks are left out, as a neighbour is needed on both sides. A movement
    // of 150 seconds counts in any case, one of 60 seconds only if the posture before and after it
    // is the same. Writing k + 1 < count avoids the wrap that count - 1 would have at 0.
    for (std::uint32_t k = 1; k + 1 < count; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        if (chunk.isCompressed())
            continue;
        const double seconds = chunk.getSampleCount() / rate;
        if (seconds > kLongMovementSeconds)
            ++longMovementCount;
        else if (seconds > kFlankedMovementSeconds &&
                 !OrientationStats::postureChanged(chunks.getSelectedChunk(k - 1).orientation,
                                                   chunks.getSelectedChunk(k + 1).orientation))
            ++longMovementCount;
    }

    if (!selected)
        return;
    std::vector<std::uint32_t> totals;
    computeAbsSumDiffPer15s(chunks, totals);
    if (!totals.empty()) {
        std::sort(totals.begin(), totals.end());
        // For an even number of totals this is the upper of the two middle values.
        medianAbsSumDiff15s = totals[totals.size() / 2];
    }
}

}  // namespace kiv
