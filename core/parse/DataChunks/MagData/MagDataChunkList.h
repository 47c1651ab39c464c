#pragma once
// The magnetometer samples of an interleaved recording, chunked along the same repetition
// runs as the accelerometer samples.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DataChunks/MagData/MagChunk.h"
#include "core/parse/DataChunks/MagData/MagChunk_Compressed.h"
#include "core/parse/DataChunks/MagData/MagChunk_Uncompressed.h"

namespace kiv {

class AccelSector;
class AccelSectorList;

class MagDataChunkList {
public:
    void reset();
    void build(const AccelSectorList& sectorList);
    // build() in steps, for a caller that walks the sectors anyway: start, then every sector
    // of the list in order.
    void startBuild(const AccelSectorList& sectorList);
    void addSector(const AccelSector& sector);
    // Gives every chunk its first sample index and fills `chunkStarts`.
    void indexChunks();

    AccelSectionSettings settings;
    std::uint32_t totalSamples = 0;
    std::vector<std::unique_ptr<MagChunk>> chunks;
    std::vector<std::uint32_t> chunkStarts;
    // Set once the chunks have applied the magnetometer calibration.
    bool calibrated = false;

private:
    MagChunk_Uncompressed& openUncompressed();
    MagChunk_Compressed& openCompressed();
    void placeSectorWithRuns(const AccelSector& sector);
    void continueRun(std::uint32_t repetitions);

    std::uint32_t openKind_ = MagChunk::kUncompressed;
};

}  // namespace kiv
