/*
 * Sensor records are copied into rows by generateRows and printed later by writeRows. canExport
 * looks at the device type alone, so an accepted file can still end up without rows. The column
 * checks come before the loop because the loop indexes the columns by record number.
 */
#include "core/exports/ExportMagBar.h"

#include "core/exports/sensorRecords.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// The only family whose sensor records can hold magnetometer and barometer values.
constexpr int kTypeWithExtendedRecords = 9;

}  // namespace

ExportMagBar::ExportMagBar(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "MagBarRawData";
    columnTitles = {"Time(approx)", "Led flashes",     "Mag X",
                    "Mag Y",        "Mag Z",           "Barometer Value",
                    "Barometer Fraction", "Barometer Combined"};
}

bool ExportMagBar::canExport(KivFileManager& manager, FileHandle handle)
{
    return manager.getParser(handle).getHeader().deviceType == kTypeWithExtendedRecords;
}

void ExportMagBar::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxSensorData& data = parser.getSensorData();
    const std::size_t records = sensorRecordCount(data);
    // The times are needed for each row, so this column is checked before the optional ones are
    // looked at.
    requireSensorColumn(data.seconds, records, "time");
    // A file of this family recorded without the extended records has neither column.
    if (data.magnetometer.empty() && data.barometerInteger.empty() && data.barometerFraction.empty())
        return;
    // Reaching this point means at least one of the three columns has values, so each must now
    // cover all the records; a magnetometer column without its barometer partners is refused.
    requireSensorColumn(data.magnetometer, records, "magnetometer");
    requireSensorColumn(data.barometerInteger, records, "barometer");
    requireSensorColumn(data.barometerFraction, records, "barometer fraction");
    for (std::size_t n = 0; n < records; ++n) {
        const DateTime time = recordTime(parser.getHeader().startDateTime, data, n);
        const auto& mag = data.magnetometer[n];
        // The values are matched to the row's fields by position, so their order must follow the
        // struct's.
        rows.push_back({time, data.ledFlashCounter[n], mag[0], mag[1], mag[2], data.barometerInteger[n],
                        data.barometerFraction[n]});
    }
}

void ExportMagBar::writeRows(std::ostream& out)
{
    const std::string& sep = separator;
    // The last cell is not stored in the row: the fraction is scaled and added to the integer part
    // in single precision as the line is written.
    for (const MagBarRow& row : rows)
        out << row.time.toString() << sep << row.ledFlashes << sep << row.magX << sep << row.magY << sep << row.magZ
            << sep << row.barometerInteger << sep << row.barometerFraction << sep
            << static_cast<float>(row.barometerFraction) * kBarometerFractionScale +
                   static_cast<float>(row.barometerInteger)
            << "\n";
}

}  // namespace kiv
