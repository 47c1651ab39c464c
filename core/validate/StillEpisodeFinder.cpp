/*
 * Finds long still stretches in a list of chunks and gives the chunks of the invalid ones the
 * non-wear state. configure must come first: it turns the time limits into sample counts and
 * empties the results, to which findEpisodes only appends. An episode is kept as the indexes of
 * its first and last chunk, at the same position in parallel vectors, so the chunk list must not
 * change between the search and the marking calls.
 */
#include "core/validate/StillEpisodeFinder.h"

#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {

namespace {

constexpr std::uint32_t kMinimumStillChunkSeconds = 600;
constexpr std::uint32_t kMinimumEpisodeSeconds = 900;
constexpr std::uint32_t kMaximumGapSeconds = 10;
constexpr std::uint32_t kMinimumInvalidEpisodeSeconds = 10800;
constexpr std::uint32_t kMaximumChainGapSeconds = 600;
// A noisy compressed chunk counts only by the time it holds its modal value.
constexpr float kNoisyFraction = 0.1f;

std::uint64_t lastSampleOfChunk(const AccelChunk& chunk)
{
    // The start is widened to 64 bits before the addition, so the sum cannot wrap. An empty chunk
    // gives 0, not the sample before its start.
    const std::uint32_t count = chunk.getSampleCount();
    return count == 0 ? 0 : std::uint64_t{chunk.startSample} + count - 1;
}

}  // namespace

void StillEpisodeFinder::configure(std::uint32_t sampleRate)
{
    // At 100 samples per second a still chunk needs 60000 samples, an episode 90000, and a gap may
    // hold 1000.
    minimumStillChunk = sampleRate * kMinimumStillChunkSeconds;
    minimumEpisode = sampleRate * kMinimumEpisodeSeconds;
    maximumGap = sampleRate * kMaximumGapSeconds;
    minimumInvalidEpisode = sampleRate * kMinimumInvalidEpisodeSeconds;
    maximumChainGap = sampleRate * kMaximumChainGapSeconds;
    episodeFirstChunks.clear();
    episodeLastChunks.clear();
    invalidEpisodes.clear();
}

bool StillEpisodeFinder::qualifies(const AccelChunk& chunk) const
{
    if (!chunk.isCompressed() || chunk.getSampleCount() < minimumStillChunk || chunk.containsInvalidData)
        return false;
    // The cast relies on the isCompressed test above. At 100 samples per second a chunk with a
    // varyingFraction of 0.5 needs 180000 samples, since half of them must reach the 90000 of a
    // minimum episode.
    const float varying = static_cast<const AccelChunk_Compressed&>(chunk).varyingFraction;
    return varying <= kNoisyFraction ||
           (1.0f - varying) * static_cast<float>(chunk.getSampleCount()) >= static_cast<float>(minimumEpisode);
}

std::uint64_t StillEpisodeFinder::firstSampleOf(const AccelDataChunkList& chunkList, std::size_t episode) const
{
    return chunkList.chunks[episodeFirstChunks[episode]]->startSample;
}

std::uint64_t StillEpisodeFinder::lastSampleOf(const AccelDataChunkList& chunkList, std::size_t episode) const
{
    return lastSampleOfChunk(*chunkList.chunks[episodeLastChunks[episode]]);
}

std::uint64_t StillEpisodeFinder::spanOf(const AccelDataChunkList& chunkList, std::size_t episode) const
{
    return lastSampleOf(chunkList, episode) - firstSampleOf(chunkList, episode) + 1;
}

void StillEpisodeFinder::findEpisodes(const AccelDataChunkList& chunkList)
{
    const std::size_t n = chunkList.chunks.size();
    std::size_t i = 0;
    while (i < n) {
        const AccelChunk& startChunk = *chunkList.chunks[i];
        if (!qualifies(startChunk)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (static_cast<const AccelChunk_Compressed&>(startChunk).joinCompNext) {
            // Only a qualifying chunk moves the end, so an episode never finishes on a gap or a
            // noisy chunk. A long noisy chunk with joinCompNext set still lets the search go on.
            // Each uncompressed chunk is held to the gap limit by itself; successive ones are not
            // added up.
            for (std::size_t j = i; j < n; ++j) {
                const AccelChunk& chunk = *chunkList.chunks[j];
                if (chunk.isCompressed()) {
                    if (qualifies(chunk))
                        end = j;
                    const bool continues = chunk.getSampleCount() >= minimumStillChunk &&
                                           static_cast<const AccelChunk_Compressed&>(chunk).joinCompNext;
                    if (!continues)
                        break;
                } else if (chunk.getSampleCount() > maximumGap) {
                    break;
                }
            }
        }
        const std::uint64_t first = startChunk.startSample;
        const std::uint64_t last = lastSampleOfChunk(*chunkList.chunks[end]);
        // A lone chunk of ten minutes qualifies but falls short of the fifteen an episode needs,
        // so it is dropped here.
        if (last + 1 >= first + minimumEpisode) {
            episodeFirstChunks.push_back(static_cast<std::uint32_t>(i));
            episodeLastChunks.push_back(static_cast<std::uint32_t>(end));
            invalidEpisodes.push_back(false);
        }
        i = end + 1;
    }
}

void StillEpisodeFinder::markEpisode(AccelDataChunkList& chunkList, std::size_t episode)
{
    // Moving chunks bridged inside the episode become non-wear too.
    for (std::size_t c = episodeFirstChunks[episode]; c <= episodeLastChunks[episode]; ++c)
        chunkList.chunks[c]->state = AccelChunk::kStateNonWear;
    invalidEpisodes[episode] = true;
}

void StillEpisodeFinder::markLongEpisodes(AccelDataChunkList& chunkList)
{
    for (std::size_t k = 0; k < episodeCount(); ++k)
        if (spanOf(chunkList, k) >= minimumInvalidEpisode)
            markEpisode(chunkList, k);
}

void StillEpisodeFinder::markChainedEpisodes(AccelDataChunkList& chunkList)
{
    const auto gap = [&](std::size_t earlier, std::size_t later) {
        return firstSampleOf(chunkList, later) - lastSampleOf(chunkList, earlier) + 1;
    };
    for (std::size_t k = 0; k < episodeCount(); ++k) {
        // The span decides, not invalidEpisodes, so an episode marked only as a neighbour starts
        // no chain of its own. The long episode itself is left to markLongEpisodes.
        if (spanOf(chunkList, k) < minimumInvalidEpisode)
            continue;
        // Each gap is measured from the episode reached last, so a chain can run far from the long
        // one.
        for (std::size_t later = k; later > 0 && gap(later - 1, later) <= maximumChainGap; --later)
            markEpisode(chunkList, later - 1);
        for (std::size_t earlier = k; earlier + 1 < episodeCount() && gap(earlier, earlier + 1) <= maximumChainGap;
             ++earlier)
            markEpisode(chunkList, earlier + 1);
    }
}

void StillEpisodeFinder::markEdgeEpisodes(AccelDataChunkList& chunkList)
{
    if (episodeCount() == 0)
        return;
    if (firstSampleOf(chunkList, 0) == 0)
        markEpisode(chunkList, 0);
    const std::size_t last = episodeCount() - 1;
    // Testing for zero samples first keeps the unsigned subtraction from wrapping.
    if (chunkList.totalSamples > 0 && lastSampleOf(chunkList, last) == chunkList.totalSamples - 1)
        markEpisode(chunkList, last);
}

}  // namespace kiv
