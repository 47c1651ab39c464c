#include "emulation/emulator/LoggerEmulator_MK4.h"

namespace kiv::emulator {

namespace {
constexpr int kCode16 = 16, Code16TemperatureFirmware = 626;
constexpr int kCode17 = 17, Code17TemperatureFirmware = 646;
constexpr std::size_t kTemperatureOffset = 250;
constexpr int kDirectSectorReadFirmware = 617;
}  // namespace

SectorFormat LoggerEmulator_MK4::sectorFormat(const RecordingParameters& params) const
{
    SectorFormat f = commonSectorFormat(params);
    const LoggerIdentity& id = identity();
    const bool hasTemperature =
        (id.deviceCode == kCode16 && id.firmwareVersion >= Code16TemperatureFirmware) ||
        (id.deviceCode == kCode17 && id.firmwareVersion >= Code17TemperatureFirmware);
    // The 8-bit payload reaches byte 251: no room for the temperature there.
    if (hasTemperature && f.payloadBytes <= kTemperatureOffset)
        f.temperature = SectorFormat::Temperature::Bytes250And251;
    return f;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_MK4::familyCommands() const
{
    // Older firmware sends sectors only by streaming them at the download speed.
    if (identity().firmwareVersion < kDirectSectorReadFirmware)
        return {};
    return {directSectorRead()};
}

}  // namespace kiv::emulator
