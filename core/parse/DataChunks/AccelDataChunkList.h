#pragma once
// A recording's accelerometer samples as time-ordered chunks: stretches the logger stored
// as repetition runs become compressed chunks, the rest stays sample by sample. Serves
// sample-range selections and per-axis columns to analysis, validation and exports.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DataChunks/AccelChunk.h"
#include "core/parse/DataChunks/AccelChunk_Compressed.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"

namespace kiv {

class AccelSector;
class AccelSectorList;

class AccelDataChunkList {
public:
    class InvalidChunkRangeSelection : public std::runtime_error {
    public:
        InvalidChunkRangeSelection() : std::runtime_error("Invalid chunk range selection") {}
    };
    class InvalidChunkIndex : public std::runtime_error {
    public:
        InvalidChunkIndex() : std::runtime_error("Invalid chunk index") {}
    };

    AccelDataChunkList();
    AccelDataChunkList(const AccelDataChunkList&) = delete;
    AccelDataChunkList& operator=(const AccelDataChunkList&) = delete;

    void reset();
    // `eachSector`, when given, sees every sector as it is placed (a sector held as bytes is
    // decoded once for both); a sector whose slots are in the section's columns is seen
    // without them, and its slots are read from the columns a stretch at a time.
    void build(const AccelSectorList& sectorList,
               const std::function<void(const AccelSector&)>& eachSector = nullptr);

    void selectSampleRange(std::uint32_t firstSample, std::uint32_t lastSample);
    // First and last chunk index holding the range; nothing when there are no chunks.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> findChunkRange(std::uint32_t firstSample,
                                                                        std::uint32_t lastSample) const;
    std::unique_ptr<AccelChunk> createChunkCopy(std::uint32_t index, std::uint32_t firstSample,
                                                std::uint32_t lastSample) const;
    std::uint32_t getSelectedChunkCount() const;
    const AccelChunk& getSelectedChunk(std::uint32_t k) const;
    void extractChannels(const AccelChunk::AxisSelection& wanted, std::uint32_t count, std::vector<std::uint16_t>& x,
                         std::vector<std::uint16_t>& y, std::vector<std::uint16_t>& z) const;
    void getChannels(std::vector<std::uint16_t>& x, std::vector<std::uint16_t>& y,
                     std::vector<std::uint16_t>& z) const;

    double getProgress() const;
    void setProgress(double p);

    AccelSectionSettings settings;
    std::uint32_t totalSamples = 0;
    std::uint32_t uncompressedSampleTotal = 0;
    std::uint32_t reducedRunTotal = 0;
    std::vector<std::unique_ptr<AccelChunk>> chunks;
    std::vector<std::uint32_t> chunkStarts;
    std::uint32_t firstSelectedChunk = 0;
    std::uint32_t lastSelectedChunk = 0;
    std::unique_ptr<AccelChunk> firstPartialChunk;
    std::unique_ptr<AccelChunk> lastPartialChunk;
    std::uint32_t selectedSampleCount = 0;
    // Set once a calibration has been applied to the chunks.
    bool calibrated = false;

private:
    AccelChunk_Uncompressed& openUncompressed(bool sectorValid);
    AccelChunk_Compressed& openCompressed(bool sectorValid);
    // The slot values of the sector being placed: its own, or read back from the columns.
    class SlotValues;
    void appendSlots(AccelChunk_Uncompressed& chunk, const SlotValues& values, std::size_t first, std::size_t last);
    // Slot values of the sectors after the one being placed, up to the next run marker.
    std::size_t valuesAheadOfRuns() const;
    void releaseSpareCapacity();
    void placeSectorWithRuns(const AccelSector& sector, const SlotValues& v);
    void startRunAtSectorStart(std::uint32_t repetitions, bool sectorValid);
    void extendOpenRun(std::uint32_t repetitions, bool sectorValid);
    void continueRunAtSectorStart(std::uint32_t repetitions);
    void trimTail(AccelChunk_Uncompressed& before, AccelChunk_Compressed& run);
    void trimTailOfChunkBeforeLast();
    void removeChunk(std::size_t k);
    void expandShortCompressed();
    bool isShort(const AccelChunk& chunk) const;
    void foldLoneLastSample();
    void linkNeighbours();
    void indexChunks();
    void mapSectors(const AccelSectorList& sectorList);
    std::uint32_t chunkIndexOf(std::uint32_t sample) const;
    std::uint32_t joinTolerance() const;

    // Kind of the chunk last opened while building; carries over from sector to sector.
    std::uint32_t openKind_ = AccelChunk::kUncompressed;
    // Sample values of the sectors not yet placed while building.
    std::size_t valuesLeft_ = 0;
    const AccelSectorList* building_ = nullptr;
    // Index of the sector after the one being placed while building.
    std::size_t nextSector_ = 0;
    mutable std::mutex progressMutex_;
    double progress_ = 0.0;
};

}  // namespace kiv
