/*
 * Makes one row per sensor record with its time, LED flash count and temperature, both raw and in
 * degrees. generateRows takes the record count once and checks the time and temperature columns
 * against it before it reads them by index; writeRows prints the stored rows.
 */
#include "core/exports/ExportTemperature.h"

#include "core/exports/sensorRecords.h"
#include "core/ui/KivFileManager.h"

namespace kiv {

namespace {

// Generic device types and codes whose firmware can add a temperature to each sensor record.
constexpr int kTypeWithExtendedRecords = 9;
// The device codes below are compared only for this type, each with its own firmware limit.
constexpr int kTypeMotiKiv = 4;
constexpr int kCodeMk4 = 16;
constexpr int kCodeMk4Plus = 17;

}  // namespace

ExportTemperature::ExportTemperature(std::string key) : KivExportIndividual(std::move(key))
{
    fileTag = "Temperature";
    columnTitles = {"Time(approx)", "Led flashes", "Raw temperature", "Calculated temperature"};
}

// Decided by device and firmware alone: whether this file's records carry the value is
// checked when the rows are made.
bool ExportTemperature::canExport(KivFileManager& manager, FileHandle handle)
{
    const DatxHeader& header = manager.getParser(handle).getHeader();
    const int firmware = header.firmwareVersion;
    // The limits are exclusive: firmware 945 is refused and 946 accepted, and below, 626 and 646
    // are the first accepted.
    if (header.deviceType == kTypeWithExtendedRecords)
        return firmware > 945;
    if (header.deviceType == kTypeMotiKiv)
        return (header.deviceCode == kCodeMk4 && firmware > 625) || (header.deviceCode == kCodeMk4Plus && firmware > 645);
    return false;
}

void ExportTemperature::generateRows(KivFileManager& manager, FileHandle handle)
{
    const DatxFileParser& parser = manager.getParser(handle);
    const DatxSensorData& data = parser.getSensorData();
    const std::size_t records = sensorRecordCount(data);
    requireSensorColumn(data.seconds, records, "time");
    if (!recordsCarry(data.temperatureValue, records, "temperature"))
        return;
    for (std::size_t n = 0; n < records; ++n) {
        const DateTime time = recordTime(parser.getHeader().startDateTime, data, n);
        // The low 16 bits are taken as a signed number, so a stored 65526 is read as -10. The
        // degrees are worked out from this signed value.
        const auto raw = static_cast<std::int16_t>(data.temperatureValue[n]);
        rows.push_back({time, data.ledFlashCounter[n], raw, temperatureDegrees(static_cast<float>(raw))});
    }
}

void ExportTemperature::writeRows(std::ostream& out)
{
    // No precision is set here, so the degrees follow whatever number format the stream already
    // has.
    for (const TemperatureRow& row : rows)
        out << row.time.toString() << separator << row.ledFlashes << separator << row.raw << separator << row.degrees
            << "\n";
}

}  // namespace kiv
