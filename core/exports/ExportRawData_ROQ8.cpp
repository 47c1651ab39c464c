/*
 * Writes the event records of a recording as text rows, one line per record. Nothing is kept
 * between calls: prepare has no work to do, and writeRawRows makes each row straight from the
 * parser's records.
 */
#include "core/exports/ExportRawData_ROQ8.h"

#include "core/parse/DatxDataSection_ROQ8.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Seconds 14 down to 0 of a record, a character each.
std::string bitMapCell(std::uint16_t map)
{
    // Bit 14 comes first and bit 15 is left out, so a map of 5 gives "000000000000101", the quotes
    // being part of the cell.
    std::string cell = "\"";
    for (int bit = 14; bit >= 0; --bit)
        cell += (map >> bit) & 1 ? '1' : '0';
    return cell + "\"";
}

}  // namespace

ExportRawData_ROQ8::ExportRawData_ROQ8(std::string key) : KivExportIndividualRaw(std::move(key))
{
    fileTag = "RawROQ8Data";
    columnTitles = {"Time",     "Duration", "Steps",    "Steps Join Before", "Steps Join After",
                    "Step Map", "AbsSumDiff", "AverageX", "AverageY",        "AverageZ",
                    "Orientation Map", "Temperature", "BLE Connected"};
}

bool ExportRawData_ROQ8::canExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getParser(handle).getDataSection().kind == DATX_SECTION_ROQ8;
}

void ExportRawData_ROQ8::prepare(KivFileManager&, FileHandle) {}

void ExportRawData_ROQ8::writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    // The cast is unchecked, so this must run only on a handle that canExport accepted.
    const auto& records = static_cast<const DatxDataSection_ROQ8&>(parser.getDataSection()).records;
    DateTime t = parser.getHeader().startDateTime;
    const std::string& sep = separator;
    for (const Roq8EventRecord& r : records) {
        // The casts make these fields print as numbers even if one has a single-byte type, which a
        // stream would write as a character.
        out << t.toString() << sep << static_cast<std::uint32_t>(r.duration) << sep
            << static_cast<std::uint32_t>(r.steps) << sep << (r.stepsJoinBefore ? 1 : 0) << sep
            << (r.stepsJoinAfter ? 1 : 0) << sep << bitMapCell(r.stepMap) << sep
            << static_cast<std::uint32_t>(r.absSumDiff) << sep << r.averageX << sep << r.averageY << sep << r.averageZ
            << sep << bitMapCell(r.orientationMap) << sep << r.temperature << sep << (r.bleConnected ? 1 : 0) << "\n";
        // Added after the row is written, so a row shows when its record starts: durations of 15,
        // 10 and 15 from 10:00:00 give 10:00:00, 10:00:15 and 10:00:25.
        t.addSeconds(r.duration);
    }
}

}  // namespace kiv
