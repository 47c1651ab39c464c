/*
 * Follows each sector's battery record with a raw 16-bit temperature reading, where the
 * recording's header says that temperature is recorded.
 */
#include "connect/DataSources/RecordingInfo_MK4.h"

#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

namespace {
constexpr std::size_t kTemperatureLowOffset = 250;
constexpr std::size_t kTemperatureHighOffset = 251;

}  // namespace

void RecordingInfo_MK4::addSectorRecord(unsigned recording, Sector sector)
{
    addGenericSectorRecord(recording, sector);
    if (!getHeader(recording).recordsTemperature())
        return;
    // The low byte stands first in the sector: 44 at 250 and 1 at 251 give 300.
    getRecording(recording).getSensorData().temperatureValue.push_back(static_cast<std::uint16_t>(
        sector[kTemperatureHighOffset] * 256 + sector[kTemperatureLowOffset]));
}

}  // namespace kiv
