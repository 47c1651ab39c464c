#include "emulation/emulator/LoggerEmulator_MK4Plus.h"

#include "emulation/emulator/LoggerProtocol.h"

namespace kiv::emulator {

namespace {
constexpr int kTemperatureFirmware = 946;
constexpr int kMagnetometerFirmware = 960;
constexpr std::size_t kExtendedPayloadBytes = 240;
constexpr std::size_t kTemperatureOffset = 250;
constexpr std::uint8_t kInterleavedRateHz = 20;
}  // namespace

SectorFormat LoggerEmulator_MK4Plus::sectorFormat(const RecordingParameters& params) const
{
    using T = SectorFormat::Temperature;
    SectorFormat f = commonSectorFormat(params);
    const int fw = identity().firmwareVersion;
    const bool hasTemperature = fw >= kTemperatureFirmware;
    if (params.extendedPayload) {
        f.payloadBytes = kExtendedPayloadBytes;
        f.magnetometerAndBarometer = true;
        if (hasTemperature)
            f.temperature = T::Bytes241And242;
    } else if (hasTemperature && f.payloadBytes <= kTemperatureOffset) {
        f.temperature = T::Bytes250And251;
    }
    f.interleavedMagnetometer = fw >= kMagnetometerFirmware;
    // Its LED flashes may count periods of its rate byte all the same, as its programmed length
    // then does: timed by them at that rate, a recording lasts as long as its samples at 20 Hz.
    if (f.interleavedMagnetometer && variant().flashBasis == LoggerVariant::FlashBasis::RateByte)
        f.ledFlashRateHz = params.rateHz;
    return f;
}

std::uint8_t LoggerEmulator_MK4Plus::sampleRate(const RecordingParameters& params) const
{
    return identity().firmwareVersion >= kMagnetometerFirmware ? kInterleavedRateHz : params.rateHz;
}

std::vector<LoggerEmulator::CommandRow> LoggerEmulator_MK4Plus::familyCommands() const
{
    // Every MK4Plus reads a single sector directly.
    if (identity().firmwareVersion < kMagnetometerFirmware)
        return {directSectorRead()};
    return {directSectorRead(), {protocol::kReadMagOffsets, 0, &LoggerEmulator_MK4Plus::onMagOffsets, false}};
}

}  // namespace kiv::emulator
