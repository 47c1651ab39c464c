/*
 * Works out a port's logger family and serial text from its two EEPROM texts.
 * parseProductionCodeFormat splits both at the underscore: a two-part serial text goes on to
 * setDeviceType, and other non-empty texts are looked up whole as legacy serials. Texts that match
 * no family leave it unknown with a warning, while an empty serial text or an empty half throws.
 */
#include "connect/DataSources/Connection/FtdiConnectedDevice.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
constexpr const char* kPartSeparator = "_";
constexpr const char* kSerialPrefix = "MK";

std::vector<std::string> splitParts(const std::string& text)
{
    std::vector<std::string> parts;
    // Empty parts are kept, so "_123" gives two parts and is refused by the caller, while "A_B_C"
    // gives three and falls to the legacy lookup.
    boost::split(parts, text, boost::is_any_of(kPartSeparator));
    return parts;
}

}  // namespace

void FtdiConnectedDevice::parseProductionCodeFormat()
{
    if (ftdiSerialNumber.empty())
        throw InvalidFtdiInfo();
    const std::vector<std::string> serialParts = splitParts(ftdiSerialNumber);
    const std::vector<std::string> descriptionParts = splitParts(ftdiDescription);
    // Cleared first because a failed lookup writes nothing, and a second parse would otherwise
    // keep the earlier result.
    familyType = KIV_DEVICE_UNKNOWN;
    derivedSerial.clear();

    if (serialParts.size() == 2) {
        if (serialParts[0].empty() || serialParts[1].empty())
            throw InvalidFtdiInfo();
        const std::string& descriptionCode =
            descriptionParts.size() == 2 ? descriptionParts[0] : ftdiDescription;
        setDeviceType(serialParts[0], descriptionCode);
        // "AB_12345" gives "MK12345", even when the family stayed unknown; a legacy serial leaves
        // this text empty.
        derivedSerial = kSerialPrefix + serialParts[1];
        return;
    }
    if (const std::optional<KivDeviceType> family = LoggerModels::familyOfLegacySerial(ftdiSerialNumber)) {
        familyType = *family;
        return;
    }
    KIVLOG(WARNING) << "parse production code fail: " << ftdiSerialNumber << " " << ftdiDescription;
}

void FtdiConnectedDevice::setDeviceType(const std::string& productionCode,
                                        const std::string& descriptionCode)
{
    // A known description code whose production code fits no model stays unknown.
    const std::optional<KivDeviceType> family = LoggerModels::familyOfEeprom(descriptionCode, productionCode);
    if (family)
        familyType = *family;
    else
        KIVLOG(WARNING) << "device type unrecognised: " << ftdiSerialNumber << " " << ftdiDescription;
}

}  // namespace kiv
