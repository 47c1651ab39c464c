/*
 * Sector slots are streamed as they were recorded, and runs are left folded. A run marker gets no
 * row and shows up only as a jump in the sample index and time of the next one.
 */
#include "core/exports/ExportRawData_Compressed.h"

#include "core/exports/accelerometerExports.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportRawData_Compressed::ExportRawData_Compressed(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "AccelDataCompressed";
    columnTitles = {"Time", "Uncompressed sample index", "X", "Y", "Z"};
}

bool ExportRawData_Compressed::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportRawData_Compressed::prepare(KivFileManager&, FileHandle) {}

void ExportRawData_Compressed::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxDataSection_Accelerometer& section = accelerometerSection(parser);
    const double startDay = parser.getHeader().startDateTime.toDayNumber();
    // Kept as a double so that an index divided by it gives a fraction of a day.
    const double samplesPerDay = static_cast<double>(section.settings.sampleRate) * 86400.0;
    std::uint64_t index = 0;
    for (const AccelSector& sector : section.sectorList.sectors) {
        for (std::uint32_t j = 0; j < sector.slotCount(); ++j) {
            const AccelSample s = sector.slot(j);
            if (isRunMarker(s[0], s[1])) {
                // The third value of a marker is the number of samples it stands for. A sample at
                // index 0 followed by a marker of 49 puts the next sample at index 50.
                index += s[2];
                continue;
            }
            // Time is worked out afresh from the index, so rounding does not build up over a long
            // recording.
            out << dayNumberCell(startDay + static_cast<double>(index) / samplesPerDay) << separator << index
                << separator << s[0] << separator << s[1] << separator << s[2] << "\n";
            ++index;
        }
    }
}

}  // namespace kiv
