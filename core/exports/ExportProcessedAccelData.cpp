/*
 * Chunks are streamed to the output as triplets, with nothing gathered beforehand. One index runs
 * through all chunks and says where each triplet begins in the uncompressed recording.
 */
#include "core/exports/ExportProcessedAccelData.h"

#include "core/exports/accelerometerExports.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportProcessedAccelData::ExportProcessedAccelData(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "ProcessedAccelData";
    columnTitles = {"Chunk Number", "Sample index in chunk", "Uncompressed sample index", "X", "Y", "Z"};
}

bool ExportProcessedAccelData::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportProcessedAccelData::prepare(KivFileManager&, FileHandle) {}

void ExportProcessedAccelData::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const auto& chunks = accelerometerSection(manager.getParser(handle)).chunkList.chunks;
    std::uint64_t index = 0;
    // The index is moved on after the line is written, so a row shows its own first sample, and
    // uncompressedLength decides how far the triplet reaches.
    auto row = [&](std::size_t i, std::size_t j, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        out << i << separator << j << separator << index << separator << x << separator << y << separator << z
            << "\n";
        index += uncompressedLength(x, y, z);
    };
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i]->isCompressed()) {
            // Only this chunk's records are held at a time: a week of still logger is one chunk.
            const auto records = static_cast<const AccelChunk_Compressed&>(*chunks[i]).getRecords();
            const std::size_t values = AccelChunk_Compressed::kRecordValues;
            // Each record gives two rows, the sample at an even position and its run as 0, 0,
            // length at the odd one after it. The second record thus takes positions 2 and 3. An
            // incomplete record at the end is left out.
            for (std::size_t r = 0; r + values <= records.size(); r += values) {
                row(i, 2 * (r / values), records[r], records[r + 1], records[r + 2]);
                row(i, 2 * (r / values) + 1, 0, 0, records[r + AccelChunk_Compressed::kRunIndex]);
            }
        } else {
            const auto& samples = static_cast<const AccelChunk_Uncompressed&>(*chunks[i]).samples;
            // Samples lie as x, y, z in one flat list. Seven values give two rows, and the seventh
            // is skipped.
            for (std::size_t j = 0; 3 * j + 2 < samples.size(); ++j)
                row(i, j, samples[3 * j], samples[3 * j + 1], samples[3 * j + 2]);
        }
    }
}

}  // namespace kiv
