/*
 * Takes the common sector format and switches on the alternating battery and temperature byte for
 * two device codes, each from its own firmware on.
 */
#include "emulation/emulator/LoggerEmulator_Micro.h"

namespace kiv::emulator {

namespace {
constexpr int kCode15 = 15, Code15AlternatingFirmware = 452;
constexpr int kCode17 = 17, Code17AlternatingFirmware = 651;
}  // namespace

SectorFormat LoggerEmulator_Micro::sectorFormat(const RecordingParameters& params) const
{
    SectorFormat f = commonSectorFormat(params);
    const LoggerIdentity& id = identity();
    // Firmware 500 is enough for code 15 but not for code 17.
    f.alternatingBatteryTemperature =
        (id.deviceCode == kCode15 && id.firmwareVersion >= Code15AlternatingFirmware) ||
        (id.deviceCode == kCode17 && id.firmwareVersion >= Code17AlternatingFirmware);
    return f;
}

}  // namespace kiv::emulator
