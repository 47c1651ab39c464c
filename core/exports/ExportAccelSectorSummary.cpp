/*
 * Condenses each accelerometer sector into one row of timing, size and compression figures.
 * prepare copies the start time and sample rate out of the header, and writeRawRows uses them to
 * turn sample positions into times, so prepare has to run first. Rows go straight to the stream as
 * the sectors are visited.
 */
#include "core/exports/ExportAccelSectorSummary.h"

#include <algorithm>

#include "core/exports/accelerometerExports.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// The longest run one stored marker can hold; a sector full of them is a logger lying still.
constexpr std::uint32_t kLongestStoredRun = 253;

}  // namespace

ExportAccelSectorSummary::ExportAccelSectorSummary(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "AccelSectorsSummary";
    columnTitles = {"Time",
                    "Sector Index",
                    "Sector Start",
                    "Num compressed samples",
                    "Num uncompressed samples",
                    "Num uncompressed seconds",
                    "Num compressions",
                    "Num max compressions"};
}

bool ExportAccelSectorSummary::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportAccelSectorSummary::prepare(KivFileManager& manager, FileHandle handle)
{
    const DatxHeader& header = manager.getParser(handle).getHeader();
    summaryStart = header.startDateTime;
    summaryRate = static_cast<std::uint32_t>(header.sampleRate);
    // writeRawRows divides by this rate, and the member starts at 0, so a missing rate has to stop
    // the export here.
    requireSampleRate(summaryRate);
}

void ExportAccelSectorSummary::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const auto& sectors = accelerometerSection(manager.getParser(handle)).sectorList.sectors;
    AccelSector scratch;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const AccelSector& sector = sectors.at(i, scratch);
        // Counts the runs whose length is exactly kLongestStoredRun; with runs of 253, 40 and 253
        // the result is 2, while all 3 go into the run count.
        const auto longest = std::count_if(sector.runs.begin(), sector.runs.end(),
                                           [](const auto& run) { return run.second == kLongestStoredRun; });
        // Both operands of the seconds cell are cast so the fraction survives: 2530 samples at 20
        // per second give 126.5.
        out << dateTimeCell(summaryStart, sampleSeconds(sector.startSample, summaryRate)) << separator << i
            << separator << sector.startSample << separator << sector.slotCount() << separator << sector.sampleCount
            << separator << static_cast<float>(sector.sampleCount) / static_cast<float>(summaryRate) << separator
            << sector.runs.size() << separator << longest << "\n";
    }
}

}  // namespace kiv
