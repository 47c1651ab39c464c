/*
 * Each chunk is described by one line of 22 cells, computed from the chunk while it is streamed
 * out. prepare has to run before writeRawRows, since it stores the start time and sample rate that
 * the time and length cells are worked out from. Compressed and uncompressed chunks share the
 * first and last cells and differ in the five between them.
 */
#include "core/exports/ExportProcessedAccelSummary.h"

#include "core/exports/accelerometerExports.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportProcessedAccelSummary::ExportProcessedAccelSummary(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "ProcessedAccelSummary";
    columnTitles = {"Time",
                    "Chunk Number",
                    "Chunk Type",
                    "Start Sample",
                    "Num Uncompressed Samples",
                    "Num Uncompressed Seconds",
                    "Posture (0 - not upright, 1 - upright)",
                    "Num Varying Compressions",
                    "% compression varies from median",
                    "Join Comp Prev",
                    "Join Comp Next",
                    "Roll Hemisphere (Back/Front)",
                    "Roll segment",
                    "Pitch segment",
                    "Abs Sum Diff (Total)",
                    "Abs Sum Diff (x)",
                    "Abs Sum Diff (y)",
                    "Abs Sum Diff (z)",
                    "Abs Sum Diff Per Second (Total)",
                    "Abs Sum Diff Per Second (x)",
                    "Abs Sum Diff Per Second (y)",
                    "Abs Sum Diff Per Second (z)"};
}

bool ExportProcessedAccelSummary::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

// Takes the rate from the file header and has it checked here, before a row is written, because
// writeRawRows divides by it.
void ExportProcessedAccelSummary::prepare(KivFileManager& manager, FileHandle handle)
{
    const DatxHeader& header = manager.getParser(handle).getHeader();
    summaryStart = header.startDateTime;
    summaryRate = static_cast<std::uint32_t>(header.sampleRate);
    requireSampleRate(summaryRate);
}

void ExportProcessedAccelSummary::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const auto& chunks = accelerometerSection(manager.getParser(handle)).chunkList.chunks;
    const std::string& sep = separator;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const AccelChunk& chunk = *chunks[i];
        const std::uint32_t n = chunk.getSampleCount();
        // Time is the recording start plus the chunk's first sample turned into seconds. The
        // length is divided as floats so that parts of a second survive: 250 samples at a rate of
        // 100 give 2.5, not 2.
        out << dateTimeCell(summaryStart, sampleSeconds(chunk.startSample, summaryRate)) << sep << i << sep
            << (chunk.isCompressed() ? "C" : "U") << sep << chunk.startSample << sep << n << sep
            << static_cast<float>(n) / static_cast<float>(summaryRate) << sep;
        if (chunk.isCompressed()) {
            const auto& compressed = static_cast<const AccelChunk_Compressed&>(chunk);
            const std::uint16_t pitch = chunk.orientation.pitchSegment;
            // Posture uses the same test as the upright case in the inclination export: pitch
            // segments 1 and 2 count as upright, anything else as not.
            out << (pitch == 1 || pitch == 2 ? 1 : 0) << sep << compressed.getReducedRunCount() << sep
                << compressed.varyingFraction << sep << (compressed.joinCompPrev ? 1 : 0) << sep
                << (compressed.joinCompNext ? 1 : 0) << sep;
        } else {
            // These five cells must match the compressed branch in number, or the columns after
            // them would shift. Posture is blank instead of 0, because 0 would read as "not
            // upright".
            out << " " << sep << 0 << sep << 0 << sep << 0 << sep << 0 << sep;
        }
        // The per-second figures divide by the chunk's own stored duration, not by the length
        // computed above from the sample rate.
        const std::uint32_t total = chunk.absSumDiffX + chunk.absSumDiffY + chunk.absSumDiffZ;
        const float seconds = chunk.durationSeconds;
        out << (chunk.orientation.rollHemisphereFront != 0 ? "F" : "B") << sep << chunk.orientation.rollSegment << sep
            << chunk.orientation.pitchSegment << sep << total << sep << chunk.absSumDiffX << sep << chunk.absSumDiffY
            << sep << chunk.absSumDiffZ << sep << static_cast<float>(total) / seconds << sep
            << static_cast<float>(chunk.absSumDiffX) / seconds << sep << static_cast<float>(chunk.absSumDiffY) / seconds
            << sep << static_cast<float>(chunk.absSumDiffZ) / seconds << "\n";
    }
}

}  // namespace kiv
