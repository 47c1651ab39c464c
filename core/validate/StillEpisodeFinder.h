#pragma once
// MORA's search for still episodes: stretches of compressed chunks, bridged over short
// moving gaps, long enough to matter. Episodes of three hours or more, their close
// neighbours and episodes touching either end of the recording are invalid: their chunks
// get the non-wear state.

#include <cstdint>
#include <vector>

namespace kiv {

class AccelChunk;
class AccelDataChunkList;

class StillEpisodeFinder {
public:
    void configure(std::uint32_t sampleRate);
    void findEpisodes(const AccelDataChunkList& chunkList);
    void markLongEpisodes(AccelDataChunkList& chunkList);
    void markChainedEpisodes(AccelDataChunkList& chunkList);
    void markEdgeEpisodes(AccelDataChunkList& chunkList);
    void markEpisode(AccelDataChunkList& chunkList, std::size_t episode);

    std::size_t episodeCount() const { return episodeFirstChunks.size(); }

    std::uint32_t minimumStillChunk = 0;
    std::uint32_t minimumEpisode = 0;
    std::uint32_t maximumGap = 0;
    std::uint32_t minimumInvalidEpisode = 0;
    std::uint32_t maximumChainGap = 0;
    std::vector<std::uint32_t> episodeFirstChunks;
    std::vector<std::uint32_t> episodeLastChunks;
    std::vector<bool> invalidEpisodes;

private:
    bool qualifies(const AccelChunk& chunk) const;
    std::uint64_t firstSampleOf(const AccelDataChunkList& chunkList, std::size_t episode) const;
    std::uint64_t lastSampleOf(const AccelDataChunkList& chunkList, std::size_t episode) const;
    std::uint64_t spanOf(const AccelDataChunkList& chunkList, std::size_t episode) const;
};

}  // namespace kiv
