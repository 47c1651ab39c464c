#pragma once
// The one table of logger models: what the recording files and the device connection need to
// know about each kind of logger, looked up by device code, by family or by the FTDI EEPROM
// texts, and which features each model's firmware has from which version on.

#include <optional>
#include <span>
#include <string_view>

#include "core/parse/KivDeviceType.h"
#include "core/parse/LoggerFeature.h"
#include "core/parse/LoggerModel.h"

namespace kiv {

class LoggerModels {
public:
    // Every row, in the order the lookups try them.
    static std::span<const LoggerModel> all();

    // The model of a device code; where several device types carry the code, the row of
    // `deviceType`, else the first row of the code. Null for a code no model carries.
    static const LoggerModel* find(int deviceCode, int deviceType = -1);
    static bool isKnownDeviceCode(int deviceCode) { return find(deviceCode) != nullptr; }
    // The log records' text for a device type (the ROQ line shares the MK4's type and text).
    static std::string_view recordTextOfType(int deviceType);
    // The first (main) model of a family.
    static const LoggerModel& ofFamily(KivDeviceType family);
    // The family that the FTDI EEPROM texts of a port name: its description code ("KIV16") and
    // production code ("mK4uC01"). nullopt when the description code is unknown; the unknown
    // family when the code is known but no row takes the production code.
    static std::optional<KivDeviceType> familyOfEeprom(std::string_view descriptionCode,
                                                       std::string_view productionCode);
    // Older loggers carry their production code as the whole serial text.
    static std::optional<KivDeviceType> familyOfLegacySerial(std::string_view serialText);

    // Whether a logger of this type, code and firmware has `feature`.
    static bool hasFeature(LoggerFeature feature, int deviceType, int deviceCode, int firmwareVersion);

    // The full scale in g of a header's range code (0: 2 g, 1: 4 g, else 8 g).
    static int rangeG(int rangeCode);
};

}  // namespace kiv
