/*
 * Writes a recording's accelerometer sectors slot by slot, without expanding runs. canExport
 * admits three-axis accelerometer sections, and writeRawRows then walks sectors and slots in
 * stored order. Each row goes straight to the output, so nothing is gathered in prepare.
 */
#include "core/exports/ExportAccelSectorData.h"

#include "core/exports/accelerometerExports.h"
#include "core/exports/isThreeAxisAccelerometer.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportAccelSectorData::ExportAccelSectorData(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "RawAccelSectorData";
    columnTitles = {"Sector Number", "Sample index in sector", "Uncompressed sample index", "X", "Y", "Z"};
}

bool ExportAccelSectorData::canExport(KivFileManager& manager, FileHandle handle)
{
    return isThreeAxisAccelerometer(manager.getParser(handle).getDataSection());
}

void ExportAccelSectorData::prepare(KivFileManager&, FileHandle) {}

void ExportAccelSectorData::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const auto& sectors = accelerometerSection(manager.getParser(handle)).sectorList.sectors;
    std::uint64_t index = 0;
    AccelSector scratch;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const AccelSector& sector = sectors.at(i, scratch);
        for (std::uint32_t j = 0; j < sector.slotCount(); ++j) {
            const AccelSample s = sector.slot(j);
            out << i << separator << j << separator << index << separator << s[0] << separator << s[1] << separator
                << s[2] << "\n";
            // Advanced after the row is written, so a row shows where its slot begins: a slot of
            // length 10 at index 40 makes the next row start at 50. It is not reset between
            // sectors and runs on through the recording.
            index += uncompressedLength(s[0], s[1], s[2]);
        }
    }
}

}  // namespace kiv
