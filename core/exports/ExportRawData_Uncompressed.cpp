/*
 * Streams the full sample sequence of a recording, walking the sectors slot by slot and writing a
 * run marker as repeats of the last stored sample. The row lambda numbers and times each line, so
 * stored and repeated samples share one unbroken index.
 */
#include "core/exports/ExportRawData_Uncompressed.h"

#include "core/exports/accelerometerExports.h"
#include "core/exports/exportCells.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportRawData_Uncompressed::ExportRawData_Uncompressed(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "AccelDataUncompressed";
    columnTitles = {"Time", "Uncompressed sample index", "X", "Y", "Z"};
}

bool ExportRawData_Uncompressed::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportRawData_Uncompressed::prepare(KivFileManager&, FileHandle) {}

void ExportRawData_Uncompressed::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxDataSection_Accelerometer& section = accelerometerSection(parser);
    const double startDay = parser.getHeader().startDateTime.toDayNumber();
    // At a rate of 20 this is 1728000 samples a day. Each time is worked out from the index and
    // not added up row by row, so rounding errors do not build up.
    const double samplesPerDay = static_cast<double>(section.settings.sampleRate) * 86400.0;
    std::uint64_t index = 0;
    // A run before any stored sample repeats nothing the logger measured: it is written as zeros.
    AccelSample remembered{0, 0, 0};
    auto row = [&](const AccelSample& s) {
        out << dayNumberCell(startDay + static_cast<double>(index) / samplesPerDay) << separator << index << separator
            << s[0] << separator << s[1] << separator << s[2] << "\n";
        ++index;
    };
    // The remembered sample lives outside this loop, so a run at the start of a sector repeats the
    // last sample of the sector before.
    for (const AccelSector& sector : section.sectorList.sectors) {
        for (std::uint32_t j = 0; j < sector.slotCount(); ++j) {
            const AccelSample s = sector.slot(j);
            // In a marker slot the third value is the repeat count. A sample at index 0 followed
            // by a marker with count 3 gives indexes 0 to 3 with the same values; a count of 0
            // writes nothing.
            if (isRunMarker(s[0], s[1])) {
                for (std::uint32_t k = 0; k < s[2]; ++k)
                    row(remembered);
            } else {
                remembered = s;
                row(s);
            }
        }
    }
}

}  // namespace kiv
