#include "connect/DataSources/Connection/FtdiConnectedDevice.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

#include "base/Log.h"

namespace kiv {

namespace {
constexpr const char* kPartSeparator = "_";
constexpr const char* kSerialPrefix = "MK";

// Which production code a description code must carry for each family. Rows are tried
// in order; a known description code whose production code fits no row stays unknown.
struct FamilyRule {
    const char* descriptionCode;
    const char* productionCodePart;
    KivDeviceType family;
};
constexpr FamilyRule kFamilyRules[] = {
    {"KIV15", "mK3uC", KIV_DEVICE_MICRO},
    {"KIV16", "mK4uC", KIV_DEVICE_MK4},
    {"KIV17", "mK4uC", KIV_DEVICE_MK4},
    {"KIV17", "mK3uCm", KIV_DEVICE_MICRO},
    {"KIV18", "mK4uCp", KIV_DEVICE_MK4PLUS},
};

// Older loggers carry the whole production code as their serial text.
struct LegacyRule {
    const char* serialPart;
    KivDeviceType family;
};
constexpr LegacyRule kLegacyRules[] = {
    {"MK3uC", KIV_DEVICE_MICRO},
    {"MK4uC", KIV_DEVICE_MK4},
};

std::vector<std::string> splitParts(const std::string& text)
{
    std::vector<std::string> parts;
    boost::split(parts, text, boost::is_any_of(kPartSeparator));
    return parts;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}
}  // namespace

void FtdiConnectedDevice::parseProductionCodeFormat()
{
    if (ftdiSerialNumber.empty())
        throw InvalidFtdiInfo();
    const std::vector<std::string> serialParts = splitParts(ftdiSerialNumber);
    const std::vector<std::string> descriptionParts = splitParts(ftdiDescription);
    familyType = KIV_DEVICE_UNKNOWN;
    derivedSerial.clear();

    if (serialParts.size() == 2) {
        if (serialParts[0].empty() || serialParts[1].empty())
            throw InvalidFtdiInfo();
        const std::string& descriptionCode =
            descriptionParts.size() == 2 ? descriptionParts[0] : ftdiDescription;
        setDeviceType(serialParts[0], descriptionCode);
        derivedSerial = kSerialPrefix + serialParts[1];
        return;
    }
    for (const LegacyRule& rule : kLegacyRules) {
        if (contains(ftdiSerialNumber, rule.serialPart)) {
            familyType = rule.family;
            return;
        }
    }
    KIVLOG(WARNING) << "parse production code fail: " << ftdiSerialNumber << " " << ftdiDescription;
}

void FtdiConnectedDevice::setDeviceType(const std::string& productionCode,
                                        const std::string& descriptionCode)
{
    bool knownCode = false;
    for (const FamilyRule& rule : kFamilyRules) {
        if (descriptionCode != rule.descriptionCode)
            continue;
        knownCode = true;
        if (contains(productionCode, rule.productionCodePart)) {
            familyType = rule.family;
            return;
        }
    }
    if (!knownCode)
        KIVLOG(WARNING) << "device type unrecognised: " << ftdiSerialNumber << " " << ftdiDescription;
}

}  // namespace kiv
