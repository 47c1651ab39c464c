/*
 * Turns the sensor records of one recording into battery rows. canExport and generateRows both go
 * by sensorRecordCount, so a recording without records is refused; generateRows stores the rows
 * and writeRows prints them later.
 */
#include "core/exports/ExportBattery.h"

#include "core/exports/sensorRecords.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportBattery::ExportBattery(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "BatteryRawData";
    columnTitles = {"Time(approx)", "Led flashes", "Battery Raw", "Battery (V)"};
}

bool ExportBattery::canExport(KivFileManager& manager, FileHandle handle)
{
    return sensorRecordCount(manager.getParser(handle).getSensorData()) != 0;
}

void ExportBattery::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxSensorData& data = parser.getSensorData();
    const std::size_t records = sensorRecordCount(data);
    requireSensorColumn(data.seconds, records, "time");
    // The loop indexes batteryValue by record number, so a column shorter than the record count
    // has to be refused before the first row is stored.
    requireSensorColumn(data.batteryValue, records, "battery");
    for (std::size_t n = 0; n < records; ++n) {
        const DateTime time = recordTime(parser.getHeader().startDateTime, data, n);
        const std::uint16_t value = data.batteryValue[n];
        rows.push_back({time, data.ledFlashCounter[n], value, static_cast<float>(value) / kBatteryCountsPerVolt});
    }
}

void ExportBattery::writeRows(std::ostream& out)
{
    for (const BatteryRow& row : rows)
        out << row.time.toString() << separator << row.ledFlashes << separator
            << static_cast<std::uint32_t>(row.batteryValue) << separator << row.volts << "\n";
}

}  // namespace kiv
