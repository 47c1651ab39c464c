/*
 * Answers which logger model a code, type or EEPROM text belongs to, and what its firmware can do,
 * by scanning two constant tables: model rows and firmware gates. The model lookups go from the
 * top and mostly settle on the first row that fits, so moving a row can change their answers.
 * Nothing here is modified at run time, and the rows and their texts last as long as the program,
 * so callers may keep the pointers, references and views they get.
 */
#include "core/parse/LoggerModels.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ2.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxDataSection_ROQ8.h"

namespace kiv {

namespace {

// Gives each section class a plain function that fits LoggerModel::SectionMaker, so a constexpr
// row can hold its address. A section is created only when that function is called, and the caller
// owns it.
template <class Section>
std::unique_ptr<DatxDataSection> make()
{
    return std::make_unique<Section>();
}

// List slots of the connection manager.
constexpr int kMicroSlot = 0;
constexpr int kMk4Slot = 1;
constexpr int kMk4PlusSlot = 2;
constexpr int kRoqSlot = 3;
constexpr int kLapTacSlot = 4;
// Differs from the family code KIV_DEVICE_MK3, which is 6, while the slots above equal their
// family codes. A slot therefore cannot be derived from a family.
constexpr int kMk3Slot = 5;

// Device types of the header record.
constexpr int kUniaxialType = 0;
constexpr int kMk3Type = 3;
constexpr int kMk4Type = 4;  // also the ROQ line
constexpr int kLapTacType = 6;
constexpr int kMicroType = 7;
constexpr int kKiv8Type = 8;
constexpr int kMk4PlusType = 9;

constexpr int kMk4StreamRecoverySeconds = 20;
constexpr int kPayloadBytes8Bit = static_cast<int>(AccelSectionSettings::kPayloadBytes8Bit);
constexpr int kPayloadBytesExtended = static_cast<int>(AccelSectionSettings::kPayloadBytesExtended);

// The main model of each family (the one its new devices start as) comes first among the
// family's rows. Code 17 is made as an MK4 and as a Micro: the MK4's row is tried first.
constexpr std::array kModels{
    LoggerModel{.name = "Micro",
                .family = KIV_DEVICE_MICRO,
                .listSlot = kMicroSlot,
                .deviceType = kMicroType,
                .deviceCode = 15,
                .logText = "motiKIV3uC",
                .recordText = "mK3",
                .ftdiDescriptionCode = "KIV15",
                .productionCodePart = "mK3uC",
                .legacySerialPart = "MK3uC",
                .sendsFirmwareHighByte = true,
                .initialPayloadBytes = kPayloadBytes8Bit},
    LoggerModel{.name = "MK4",
                .family = KIV_DEVICE_MK4,
                .listSlot = kMk4Slot,
                .deviceType = kMk4Type,
                .deviceCode = 16,
                .logText = "motiKIV4uC",
                .recordText = "mK4",
                .ftdiDescriptionCode = "KIV16",
                .productionCodePart = "mK4uC",
                .legacySerialPart = "MK4uC",
                .sendsFirmwareHighByte = true,
                .initialPayloadBytes = kPayloadBytes8Bit,
                .streamRecoverySeconds = kMk4StreamRecoverySeconds},
    LoggerModel{.name = "MK4Plus",
                .family = KIV_DEVICE_MK4PLUS,
                .listSlot = kMk4PlusSlot,
                .deviceType = kMk4PlusType,
                .deviceCode = 18,
                .recordText = "mK4+",
                .ftdiDescriptionCode = "KIV18",
                .productionCodePart = "mK4uCp",
                .sendsFirmwareHighByte = true,
                .extendedPayloadPossible = true,
                .initialPayloadBytes = kPayloadBytesExtended},
    LoggerModel{.name = "ROQ3S",
                .family = KIV_DEVICE_ROQ,
                .listSlot = kRoqSlot,
                .deviceType = kMk4Type,
                .deviceCode = 41,
                .logText = "ROQ",
                .serialPrefix = "ROQ",
                .makeSection = &make<DatxDataSection_ROQ3S>,
                .noEndMarker = true,
                .noTail = true,
                .shortStop = true,
                .shortSerialReply = true},
    LoggerModel{.name = "LapTAC",
                .family = KIV_DEVICE_LAPTAC,
                .listSlot = kLapTacSlot,
                .deviceType = kLapTacType,
                .deviceCode = 6,
                .logText = "LapTAC",
                .serialPrefix = "LT",
                .altSerialPrefixAllowed = false,
                .makeSection = &make<DatxDataSection_KIV8>,
                .sendsFirmwareHighByte = true,
                .logsRecordingTimes = false},
    LoggerModel{.name = "mK3",
                .family = KIV_DEVICE_MK3,
                .listSlot = kMk3Slot,
                .deviceType = kMk3Type,
                .deviceCode = 12,
                .serialBelowMillion = true,
                .sendsFirmwareHighByte = true,
                .initialPayloadBytes = kPayloadBytes8Bit},
    LoggerModel{.name = "MK4",
                .family = KIV_DEVICE_MK4,
                .listSlot = kMk4Slot,
                .deviceType = kMk4Type,
                .deviceCode = 17,
                .recordText = "mK4",
                .ftdiDescriptionCode = "KIV17",
                .productionCodePart = "mK4uC",
                .sendsFirmwareHighByte = true,
                .streamRecoverySeconds = kMk4StreamRecoverySeconds},
    LoggerModel{.name = "Micro",
                .family = KIV_DEVICE_MICRO,
                .listSlot = kMicroSlot,
                .deviceType = kMicroType,
                .deviceCode = 17,
                .recordText = "mK3",
                .ftdiDescriptionCode = "KIV17",
                .productionCodePart = "mK3uCm",
                .sendsFirmwareHighByte = true},
    LoggerModel{.name = "uniaxial motiKIV", .deviceType = kUniaxialType, .deviceCode = 0, .singleAxis = true},
    LoggerModel{.name = "ROQ2",
                .family = KIV_DEVICE_ROQ,
                .listSlot = kRoqSlot,
                .deviceType = kMk4Type,
                .deviceCode = 2,
                .serialPrefix = "ROQ",
                .makeSection = &make<DatxDataSection_ROQ2>},
    LoggerModel{.name = "mK3",
                .family = KIV_DEVICE_MK3,
                .listSlot = kMk3Slot,
                .deviceType = kMk3Type,
                .deviceCode = 3,
                .serialBelowMillion = true},
    LoggerModel{.name = "ROQ", .family = KIV_DEVICE_ROQ, .listSlot = kRoqSlot, .deviceType = kMk4Type, .deviceCode = 4,
                .serialPrefix = "ROQ"},
    LoggerModel{.name = "code 7", .deviceCode = 7},
    LoggerModel{.name = "KIV8",
                .deviceType = kKiv8Type,
                .deviceCode = 8,
                .serialPrefix = "",
                .altSerialPrefixAllowed = false,
                .makeSection = &make<DatxDataSection_KIV8>},
    LoggerModel{.name = "code 13",
                .deviceCode = 13,
                .sendsFirmwareHighByte = true,
                .alwaysTenBit = true,
                .tenBitHeader = true},
    LoggerModel{.name = "code 14", .deviceCode = 14, .tenBitHeader = true},
    LoggerModel{.name = "ROQ8", .family = KIV_DEVICE_ROQ, .listSlot = kRoqSlot, .deviceCode = 81,
                .makeSection = &make<DatxDataSection_ROQ8>},
    LoggerModel{.name = "KinetorMicro", .deviceCode = 82, .makeSection = &make<DatxDataSection_KinetorMicro>},
};

// Models without a device type carry -1 too, but matches() looks for this value only on the gate's
// side. Such a model meets the gates open to every type and none that names a type.
constexpr int kAny = -1;
constexpr int kNoLimit = std::numeric_limits<int>::max();

// A feature that loggers of this type and code (kAny: every one) have from one firmware
// version to another.
struct FirmwareGate {
    LoggerFeature feature;
    int deviceType;
    int deviceCode;
    int firstFirmware;
    // Both ends are inclusive: a gate from 0 to 199 covers 199 but not 200.
    int lastFirmware = kNoLimit;
};

// Several gates for one feature are alternatives: one whose range holds the version is enough. A
// Micro of code 17 meets two Eeprom gates, so firmware 450 passes by the range 443 to 499 and 700
// by the one starting at 643, while 550 passes neither.
constexpr FirmwareGate kGates[] = {
    {LoggerFeature::Temperature, kMk4PlusType, kAny, 946},
    {LoggerFeature::Temperature, kMk4Type, 16, 626},
    {LoggerFeature::Temperature, kMk4Type, 17, 646},
    {LoggerFeature::AlternatingBattery, kMicroType, 15, 452},
    {LoggerFeature::AlternatingBattery, kMicroType, 17, 651},
    // Old MK4s cannot record at 8 bits; every other model can.
    {LoggerFeature::EightBitSamples, kAny, 16, 613},
    {LoggerFeature::Eeprom, kMk4PlusType, kAny, 943},
    {LoggerFeature::Eeprom, kMk4Type, 16, 623},
    {LoggerFeature::Eeprom, kAny, 17, 643},
    {LoggerFeature::Eeprom, kMicroType, kAny, 443, 499},
    {LoggerFeature::Magnetometer, kMk4PlusType, kAny, 960},
    {LoggerFeature::InterleavedSampleGroups, kAny, kAny, 960},
    {LoggerFeature::ExactRunCount, kAny, kAny, 218},
    {LoggerFeature::DirectSectorRead, kMk4Type, kAny, 617},
    {LoggerFeature::DirectSectorRead, kMk4PlusType, kAny, 0},
    {LoggerFeature::InfoFlagByte, kAny, kAny, 201},
    {LoggerFeature::SecondStatusByte, kAny, kAny, 0, 199},
};

// What a model has when no gate names it.
bool featureWithoutGate(LoggerFeature feature) { return feature == LoggerFeature::EightBitSamples; }

bool matches(int wanted, int actual) { return wanted == kAny || wanted == actual; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The span views the table itself, in the row order that the lookups depend on.
std::span<const LoggerModel> LoggerModels::all() { return kModels; }

// The code must match; the type only decides between rows that share it. Code 17 with type 7 gives
// the Micro and with type 4 the MK4. With type 9, which no row of code 17 has, it gives the MK4 as
// the earlier row. A code in no row gives null, which callers have to check.
const LoggerModel* LoggerModels::find(int deviceCode, int deviceType)
{
    const LoggerModel* first = nullptr;
    for (const LoggerModel& model : kModels) {
        if (model.deviceCode != deviceCode)
            continue;
        if (model.deviceType == deviceType)
            return &model;
        // Held back rather than returned, because a later row may still match the type as well.
        if (!first)
            first = &model;
    }
    return first;
}

// The result goes by type alone, so a ROQ of type 4 gets "mK4" from the MK4 row. An empty text may
// mean an unknown type or one whose first row has no text, such as type 3.
std::string_view LoggerModels::recordTextOfType(int deviceType)
{
    const auto found = std::ranges::find(kModels, deviceType, &LoggerModel::deviceType);
    return found != kModels.end() ? found->recordText : std::string_view();
}

const LoggerModel& LoggerModels::ofFamily(KivDeviceType family)
{
    // KIV_DEVICE_UNKNOWN is found too: it is the default family, and the first row that leaves it
    // so is the uniaxial one. The fallback to the first row serves values that no row carries,
    // such as 5, and keeps the returned reference valid.
    const auto found = std::ranges::find(kModels, family, &LoggerModel::family);
    return found != kModels.end() ? *found : kModels.front();
}

// The description code selects candidate rows and the production code decides among them. "KIV17"
// with a production code containing "mK4uC" is an MK4, with "mK3uCm" a Micro. With neither, the
// result is KIV_DEVICE_UNKNOWN, whereas a description code that no row has gives nothing at all.
std::optional<KivDeviceType> LoggerModels::familyOfEeprom(std::string_view descriptionCode,
                                                          std::string_view productionCode)
{
    bool knownCode = false;
    for (const LoggerModel& model : kModels) {
        // Without the emptiness test an empty description code would equal that of the rows that
        // have none, and their empty production part is found in every text.
        if (model.ftdiDescriptionCode.empty() || model.ftdiDescriptionCode != descriptionCode)
            continue;
        knownCode = true;
        // "mK4uC" also occurs within the MK4Plus part "mK4uCp"; the description code compared
        // above is what keeps the two families apart.
        if (contains(productionCode, model.productionCodePart))
            return model.family;
    }
    return knownCode ? std::optional(KIV_DEVICE_UNKNOWN) : std::nullopt;
}

std::optional<KivDeviceType> LoggerModels::familyOfLegacySerial(std::string_view serialText)
{
    for (const LoggerModel& model : kModels) {
        // An empty part would be found in every serial text, so rows without one are skipped
        // first. The search is case-sensitive: these parts begin with "MK", the production code
        // parts with "mK".
        if (!model.legacySerialPart.empty() && contains(serialText, model.legacySerialPart))
            return model.family;
    }
    return std::nullopt;
}

// The scan goes on after a gate that fits the logger but not its firmware, since a later gate may
// still grant the feature.
bool LoggerModels::hasFeature(LoggerFeature feature, int deviceType, int deviceCode, int firmwareVersion)
{
    bool gated = false;
    for (const FirmwareGate& gate : kGates) {
        if (gate.feature != feature || !matches(gate.deviceType, deviceType) || !matches(gate.deviceCode, deviceCode))
            continue;
        if (firmwareVersion >= gate.firstFirmware && firmwareVersion <= gate.lastFirmware)
            return true;
        // Remembers that a gate applied to this logger, which rules out the default below.
        gated = true;
    }
    // EightBitSamples at code 16 and firmware 600 meets its gate, which starts at 613, and is
    // refused. Code 12 meets no gate for it and has the feature. Other features are refused when
    // no gate applies.
    return !gated && featureWithoutGate(feature);
}

int LoggerModels::rangeG(int rangeCode)
{
    switch (rangeCode) {
    case 0: return 2;
    case 1: return 4;
    // Code 2 and every other value, negative ones included, count as 8.
    default: return 8;
    }
}

}  // namespace kiv
