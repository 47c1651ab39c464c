/*
 * Collects battery points from one recording after another into a shared row list. accumulate asks
 * getFourHourlyBatteryProfile for the points, adds the voltage to each and appends them, and
 * writeRows prints the whole list in the order of the calls.
 */
#include "core/exports/ExportBatteryProfiles_SF.h"

#include "core/exports/sensorRecords.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

ExportBatteryProfiles_SF::ExportBatteryProfiles_SF(std::string key)
    : KivExportSingleFile(std::move(key), "BatteryProfile")
{
    columnTitles = {"Serial", "Time(approx)", "Battery Raw", "Battery (V)"};
}

bool ExportBatteryProfiles_SF::canExport(KivFileManager& manager, FileHandle handle)
{
    return !manager.getParser(handle).getSensorData().seconds.empty();
}

void ExportBatteryProfiles_SF::accumulate(KivFileManager& manager, FileHandle handle, const std::wstring&)
{
    const DatxFileParser& parser = manager.getParser(handle);
    // Rows of several recordings stand in one table, so the serial is repeated on each row to tell
    // them apart.
    const std::string serial = parser.getHeader().getSerialNumberString();
    for (const BatteryProfilePoint& point :
         getFourHourlyBatteryProfile(parser.getSensorData(), parser.getHeader().startDateTime))
        rows.push_back({serial, point.time, point.batteryValue, static_cast<float>(point.batteryValue) / kBatteryCountsPerVolt});
}

void ExportBatteryProfiles_SF::writeRows(std::ostream& out)
{
    for (const BatteryProfileRow& row : rows)
        out << row.serial << separator << row.time.toString() << separator << row.batteryValue << separator
            << row.volts << "\n";
}

}  // namespace kiv
