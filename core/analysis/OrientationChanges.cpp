/*
 * Records where the thigh's pitch class changes within uncompressed chunks. The smoothed x column
 * supplies the turning points, and the pitch from all three axes is classed at these points and at
 * both ends of the chunk. Neighbouring points form a pair of classes, stored in the chunk under
 * the recording's sample number where the pair begins.
 */
#include "core/analysis/OrientationChanges.h"

#include <utility>

#include "core/analysis/ExtremumTree.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/ChunkOrientation.h"

namespace kiv {

namespace {

constexpr double kSixtyDegrees = 1.0471975511966667;
constexpr double kThirtyDegrees = 0.5235987755983333;

}  // namespace

// Lower bounds are inclusive: exactly 60 degrees gives 5 and exactly -30 gives 2. A NaN fails each
// comparison and ends up in 0.
std::int32_t pitchClass(double pitch)
{
    if (pitch >= kSixtyDegrees)
        return 5;
    if (pitch >= kThirtyDegrees)
        return 4;
    if (pitch >= 0.0)
        return 3;
    if (pitch >= -kThirtyDegrees)
        return 2;
    if (pitch >= -kSixtyDegrees)
        return 1;
    return 0;
}

void markOrientationChanges(AccelDataChunkList& chunkList, double rangeG, std::uint32_t fullScale)
{
    for (auto& chunk : chunkList.chunks) {
        // The kind has to be tested first, as the static_cast below does no check of its own.
        if (chunk->kind == AccelChunk::kUncompressed)
            markChunkOrientationChanges(rangeG, fullScale, static_cast<AccelChunk_Uncompressed&>(*chunk));
    }
}

void markChunkOrientationChanges(double rangeG, std::uint32_t fullScale, AccelChunk_Uncompressed& chunk)
{
    if (chunk.getSampleCount() == 0)
        return;
    std::vector<std::uint16_t> x;
    std::vector<std::uint16_t> y;
    std::vector<std::uint16_t> z;
    chunk.getSmoothedChannels({true, true, true}, x, y, z);
    ExtremumTree tree;
    tree.build(x);
    tree.prune();
    classifyPitchAtBoundaries(chunk, tree, x, y, z, rangeG, fullScale);
}

void classifyPitchAtBoundaries(AccelChunk_Uncompressed& chunk, const ExtremumTree& tree,
                               const std::vector<std::uint16_t>& x, const std::vector<std::uint16_t>& y,
                               const std::vector<std::uint16_t>& z, double rangeG, std::uint32_t fullScale)
{
    // The index of the last sample would wrap on an empty column, and all three columns are read
    // at the same index.
    if (x.empty() || y.size() != x.size() || z.size() != x.size())
        return;
    const auto last = static_cast<std::uint32_t>(x.size() - 1);
    const auto classAt = [&](std::uint32_t i) {
        return pitchClass(calculatePitchRoll(rangeG, fullScale, AccelSample{x[i], y[i], z[i]}).first);
    };
    auto boundary = tree.pruned.begin();
    // After the last turning point the final sample closes the chunk. Turning points 40 and 90 in
    // 200 samples give the pairs 0-40, 40-90 and 90-199.
    const auto nextBoundary = [&] { return boundary == tree.pruned.end() ? last : (boundary++)->first; };

    const std::uint32_t s = chunk.startSample;
    std::uint32_t u = nextBoundary();
    std::pair<std::int32_t, std::int32_t> previous{classAt(0), classAt(u)};
    chunk.postureTransitions[s] = {previous.first != previous.second ? 1 : 0, previous.first, previous.second};
    while (u != last) {
        const std::uint32_t next = nextBoundary();
        const std::pair<std::int32_t, std::int32_t> pair{classAt(u), classAt(next)};
        // A pair equal to the one before adds no entry, so a steady pitch leaves just the entry at
        // the chunk's start.
        if (pair != previous)
            chunk.postureTransitions[s + u] = {pair.first != pair.second ? 1 : 0, pair.first, pair.second};
        previous = pair;
        u = next;
    }
}

}  // namespace kiv
