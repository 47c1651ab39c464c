/*
 * Cuts the magnetometer samples of successive sectors into alternating stretches of plain triplets
 * and run records. build resets the list and feeds it each sector; one without runs goes whole
 * into an uncompressed chunk, one with runs is cut up slot by slot. A chunk stays open across
 * sector borders, so neighbouring stretches of the same kind merge and a run may continue from the
 * sector before. indexChunks belongs after the last sector, since later additions would make its
 * start indices stale.
 */
#include "core/parse/DataChunks/MagData/MagDataChunkList.h"

#include "core/parse/AccelSectorList.h"

namespace kiv {

void MagDataChunkList::reset()
{
    chunks.clear();
    chunkStarts.clear();
    totalSamples = 0;
    calibrated = false;
    openKind_ = MagChunk::kUncompressed;
}

MagChunk_Uncompressed& MagDataChunkList::openUncompressed()
{
    if (chunks.empty() || openKind_ == MagChunk::kCompressed) {
        chunks.push_back(std::make_unique<MagChunk_Uncompressed>());
        openKind_ = MagChunk::kUncompressed;
    }
    // The cast relies on openKind_ naming the type of the last chunk, so both have to change
    // together.
    return static_cast<MagChunk_Uncompressed&>(*chunks.back());
}

MagChunk_Compressed& MagDataChunkList::openCompressed()
{
    if (chunks.empty() || openKind_ == MagChunk::kUncompressed) {
        chunks.push_back(std::make_unique<MagChunk_Compressed>());
        openKind_ = MagChunk::kCompressed;
    }
    return static_cast<MagChunk_Compressed&>(*chunks.back());
}

void MagDataChunkList::build(const AccelSectorList& sectorList)
{
    startBuild(sectorList);
    for (const AccelSector& sector : sectorList.sectors)
        addSector(sector);
}

void MagDataChunkList::startBuild(const AccelSectorList& sectorList)
{
    reset();
    // An empty list leaves the chunks cleared but `settings` as they were, since reset does not
    // touch them.
    if (sectorList.sectors.empty())
        return;
    settings = sectorList.settings;
    totalSamples = sectorList.totalSamples;
}

void MagDataChunkList::addSector(const AccelSector& sector)
{
    if (sector.magSamples.empty())
        return;
    if (sector.runs.empty())
        openUncompressed().appendVector(sector.magSamples);
    else
        placeSectorWithRuns(sector);
}

void MagDataChunkList::continueRun(std::uint32_t repetitions)
{
    // With nothing before it to repeat, the run stands for samples of code zero, which keeps the
    // sample count right.
    if (chunks.empty()) {
        openCompressed().appendRun(AccelSample{0, 0, 0}, repetitions);
        return;
    }
    if (openKind_ == MagChunk::kCompressed) {
        auto& open = static_cast<MagChunk_Compressed&>(*chunks.back());
        if (open.hasRecords()) {
            open.addToLastRun(repetitions);
            return;
        }
    }
    // The run repeats the last sample of the uncompressed chunk before it.
    MagChunk& donor = *chunks.back();
    // The repeated sample moves from the donor into the record, so it is counted once: the record
    // stands for that sample plus its repetitions, and its run field is the repetition count
    // itself.
    const AccelSample repeated = donor.takeLastTriplet();
    // openKind_ still says uncompressed after this removal, so openCompressed starts a new chunk
    // instead of casting whichever chunk is now last.
    if (donor.samples.empty())
        chunks.pop_back();
    openCompressed().appendVector({repeated[0], repeated[1], repeated[2], 0, 0, static_cast<std::uint16_t>(repetitions)});
}

void MagDataChunkList::placeSectorWithRuns(const AccelSector& sector)
{
    const std::vector<std::uint16_t>& v = sector.magSamples;
    const std::uint32_t slots = sector.magSlotCount();
    // `c` is the first slot not yet placed and `d` the slot of the current run. A slot is three
    // values.
    std::uint32_t c = 0;
    for (auto it = sector.runs.begin(); it != sector.runs.end() && it->first < slots;) {
        const std::uint32_t d = it->first;
        // A run of zero repetitions is skipped without moving `c`, so its slot is later copied
        // like its neighbours.
        if (it->second == 0) {
            ++it;
        } else if (d == 0 || d == c) {
            // No unplaced sample precedes this run, so it extends what was placed last. Slot `d`
            // holds only the run and is stepped over.
            continueRun(it->second);
            c = d + 1;
            ++it;
        } else if (d == c + 1) {
            // Slot `c` holds the sample and slot `d` its run; the six values together already form
            // one record.
            openCompressed().appendValues(v, 3 * std::size_t{c}, 3 * std::size_t{c} + 5);
            c += 2;
            ++it;
        } else {
            // Copies the slots up to d - 2 and leaves d - 1, the repeated sample, for the next
            // pass, hence no step of the iterator. With c = 0 and d = 5, values 0 to 11 (slots 0
            // to 3) go here, `c` becomes 4, and the branch above then takes slots 4 and 5.
            openUncompressed().appendValues(v, 3 * std::size_t{c}, 3 * std::size_t{d - 1} - 1);
            c = d - 1;
        }
    }
    if (c < slots)
        openUncompressed().appendValues(v, 3 * std::size_t{c}, v.size() - 1);
}

void MagDataChunkList::indexChunks()
{
    chunkStarts.clear();
    std::uint32_t sum = 0;
    for (auto& chunk : chunks) {
        // Running sum: chunks of 4, 10 and 3 samples start at 0, 4 and 14.
        chunk->startSample = sum;
        chunkStarts.push_back(sum);
        sum += chunk->getSampleCount();
    }
}

}  // namespace kiv
