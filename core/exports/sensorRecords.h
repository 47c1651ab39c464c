#pragma once
// What the sensor-record exports share: the conversions of the stored values and the check
// that a column holds a value for every record it is read for.

#include <cstddef>
#include <string>

#include "core/exports/ExportDataMismatch.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

// Raw battery readings per volt.
constexpr float kBatteryCountsPerVolt = 46.3f;
// Stored temperature value at 0 degrees, and per degree.
constexpr float kTemperatureZero = 350.0f;
constexpr float kTemperatureCountsPerDegree = 15.4f;
constexpr float kBarometerFractionScale = 0.00390625f;

inline float temperatureDegrees(float raw) { return (raw - kTemperatureZero) / kTemperatureCountsPerDegree; }

// When record `n` was written: `start` moved by the record's whole seconds.
inline DateTime recordTime(const DateTime& start, const DatxSensorData& data, std::size_t n)
{
    DateTime time = start;
    time.addSeconds(static_cast<int>(data.seconds[n]));
    return time;
}

// The number of sensor records, counted by their LED-flash counters.
inline std::size_t sensorRecordCount(const DatxSensorData& data) { return data.ledFlashCounter.size(); }

// ExportDataMismatch unless `column` holds one value for each of `records` records.
template <typename Column>
void requireSensorColumn(const Column& column, std::size_t records, const char* name)
{
    if (column.size() < records)
        throw ExportDataMismatch("sensor data holds " + std::to_string(column.size()) + " " + name + " values for " +
                                 std::to_string(records) + " records");
}

// A file whose records do not carry a value at all has an empty column: nothing to export.
// A column that holds some values but not one per record is damaged: ExportDataMismatch.
template <typename Column>
bool recordsCarry(const Column& column, std::size_t records, const char* name)
{
    if (column.empty())
        return false;
    requireSensorColumn(column, records, name);
    return true;
}

}  // namespace kiv
