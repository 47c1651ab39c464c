#pragma once
// One FTDI port found by an enumeration attempt, with the logger family that its EEPROM
// identity names.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/parse/KivDeviceType.h"

namespace kiv {

class FtdiConnectedDevice {
public:
    class InvalidFtdiInfo : public std::runtime_error {
    public:
        InvalidFtdiInfo() : std::runtime_error("Invalid KIV FTDI info") {}
    };

    // Decides the family and the serial text from the two EEPROM texts.
    // Throws InvalidFtdiInfo for a serial text that names no port at all.
    void parseProductionCodeFormat();
    void setDeviceType(const std::string& productionCode, const std::string& descriptionCode);

    std::int32_t ftdiIndex = 0;
    // Lowest 4 bits: the port number on the hub the port hangs from; above: that hub.
    std::uint32_t locationId = 0;
    // Production code, "_", serial digits (older loggers: a text without "_").
    std::string ftdiSerialNumber;
    // Description code, "_", a rest (or a text without "_").
    std::string ftdiDescription;
    KivDeviceType familyType = KIV_DEVICE_UNKNOWN;
    std::string derivedSerial;
};

}  // namespace kiv
