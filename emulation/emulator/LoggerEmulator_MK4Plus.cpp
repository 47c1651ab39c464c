#include "emulation/emulator/LoggerEmulator_MK4Plus.h"

#include "emulation/emulator/LoggerProtocol.h"

namespace kiv::emulator {

namespace {
constexpr int TemperatureFirmware = 946;
constexpr int MagnetometerFirmware = 960;
constexpr std::size_t ExtendedPayloadBytes = 240;
constexpr std::size_t TemperatureOffset = 250;
constexpr std::uint8_t InterleavedRateHz = 20;
}  // namespace

SectorFormat LoggerEmulator_MK4Plus::sectorFormat(const RecordingParameters& params) const
{
    using T = SectorFormat::Temperature;
    SectorFormat f = commonSectorFormat(params);
    const int fw = identity().firmwareVersion;
    const bool hasTemperature = fw >= TemperatureFirmware;
    if (params.extendedPayload) {
        f.payloadBytes = ExtendedPayloadBytes;
        f.magnetometerAndBarometer = true;
        if (hasTemperature)
            f.temperature = T::Bytes241And242;
    } else if (hasTemperature && f.payloadBytes <= TemperatureOffset) {
        f.temperature = T::Bytes250And251;
    }
    f.interleavedMagnetometer = fw >= MagnetometerFirmware;
    return f;
}

std::uint8_t LoggerEmulator_MK4Plus::sampleRate(const RecordingParameters& params) const
{
    return identity().firmwareVersion >= MagnetometerFirmware ? InterleavedRateHz : params.rateHz;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_MK4Plus::familyCommands() const
{
    // Every MK4Plus reads a single sector directly.
    if (identity().firmwareVersion < MagnetometerFirmware)
        return {directSectorRead()};
    return {directSectorRead(), {protocol::ReadMagOffsets, 0, &LoggerEmulator_MK4Plus::onMagOffsets, false}};
}

}  // namespace kiv::emulator
