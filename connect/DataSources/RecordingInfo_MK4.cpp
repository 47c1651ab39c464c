#include "connect/DataSources/RecordingInfo_MK4.h"

#include "core/parse/DatxFileParser.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

namespace {
constexpr int kMk4DeviceType = 4;
constexpr std::size_t kTemperatureLowOffset = 250;
constexpr std::size_t kTemperatureHighOffset = 251;

bool sectorsCarryTemperature(const DatxHeader& header)
{
    return header.deviceType == kMk4DeviceType
        && ((header.deviceCode == 16 && header.firmwareVersion >= 626)
            || (header.deviceCode == 17 && header.firmwareVersion >= 646));
}
}  // namespace

void RecordingInfo_MK4::addSectorRecord(unsigned recording, Sector sector)
{
    addGenericSectorRecord(recording, sector);
    if (!sectorsCarryTemperature(getHeader(recording)))
        return;
    getRecording(recording).getSensorData().temperatureValue.push_back(static_cast<std::uint16_t>(
        sector[kTemperatureHighOffset] * 256 + sector[kTemperatureLowOffset]));
}

}  // namespace kiv
