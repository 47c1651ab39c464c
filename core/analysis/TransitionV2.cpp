#include "core/analysis/TransitionV2.h"

#include <algorithm>
#include <iterator>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/CentredMovingAverage.h"
#include "core/parse/DataChunks/ChunkOrientation.h"

namespace kiv {

void TransitionV2::evaluate(AccelDataChunkList& chunks, const DateTime& start, std::uint32_t first,
                            std::uint32_t last)
{
    findTransitionSample(chunks, first, last);
    segmentFirst = first;
    segmentLast = last;
    const std::uint32_t rate = chunks.settings.sampleRate;
    const std::uint64_t window = std::uint64_t{kWindowSeconds} * rate;
    windowFirst = window < transitionSample ? static_cast<std::uint32_t>(transitionSample - window) : 0;
    const std::uint64_t lastSample = chunks.totalSamples == 0 ? 0 : chunks.totalSamples - 1;
    windowLast = static_cast<std::uint32_t>(std::min(lastSample, transitionSample + window));
    checkValidity(chunks);
    time = start;
    if (rate > 0)
        time.addSeconds(static_cast<int>(transitionSample / rate));
}

void TransitionV2::findTransitionSample(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    chunks.selectSampleRange(first, last);
    std::vector<std::uint16_t> x;
    std::vector<std::uint16_t> y;
    std::vector<std::uint16_t> z;
    chunks.getChannels(x, y, z);
    // One second either side steadies the pitch of a swinging thigh.
    const std::uint32_t halfWindow = chunks.settings.sampleRate;
    std::vector<std::uint16_t> sx;
    std::vector<std::uint16_t> sy;
    std::vector<std::uint16_t> sz;
    centredMovingAverage(halfWindow, x, sx);
    centredMovingAverage(halfWindow, y, sy);
    centredMovingAverage(halfWindow, z, sz);
    const std::size_t n = std::min({sx.size(), sy.size(), sz.size()});
    const double rangeG = chunks.settings.rangeG;
    const double fullScale = chunks.settings.fullScale();
    for (std::size_t i = 0; i < n; ++i) {
        const double pitch = calculatePitchRoll(rangeG, fullScale, AccelSample{sx[i], sy[i], sz[i]}).first;
        if (isPastThreshold(radiansToDegrees(pitch))) {
            transitionSample = first + static_cast<std::uint32_t>(i);
            return;
        }
    }
}

void TransitionV2::checkValidity(AccelDataChunkList& chunks)
{
    chunks.selectSampleRange(windowFirst, windowLast);
    const std::uint32_t t = transitionSample;
    for (std::uint32_t k = 0; k < chunks.getSelectedChunkCount() && valid; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        const std::uint32_t count = chunk.getSampleCount();
        const std::uint32_t end = count == 0 ? 0 : chunk.startSample + count - 1;
        if (chunk.isCompressed()) {
            const double pitch = radiansToDegrees(chunk.orientation.pitch);
            // Still before the transition means seated for a rise; still after it, standing.
            if ((end < t && pitch > kUprightDegrees) || (chunk.startSample > t && pitch < kUprightDegrees))
                valid = false;
            continue;
        }
        const auto& entries = static_cast<const AccelChunk_Uncompressed&>(chunk).postureTransitions;
        for (auto it = entries.begin(); it != entries.end() && valid; ++it) {
            const std::uint32_t segmentStart = std::max(it->first, chunk.startSample);
            if (segmentStart > end)
                continue;
            const auto next = std::next(it);
            const std::uint32_t h = next == entries.end() ? end : next->first;
            const std::int32_t from = it->second.fromClass;
            const std::int32_t to = it->second.toClass;
            if (h < t) {
                // Upright or half-way before the transition: the wearer was not settled.
                valid = from != kUprightClass && to != kUprightClass && from != kBetweenClass && to != kBetweenClass;
            } else if (segmentStart > t) {
                valid = from == kUprightClass && to == kUprightClass;
            }
        }
    }
}

}  // namespace kiv
