/*
 * Checks the table of logger models and the lookups built on it: by device code and type, by
 * family, by identification texts and by firmware-dependent feature. Callers pass plain numbers or
 * texts read from a device, so unknown input must give a null pointer or an empty optional. The
 * first test guards the table itself, since the lookups rely on a type and code pair naming one
 * row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

#include "core/parse/LoggerModels.h"

namespace kiv {
namespace {

TEST(LoggerModels, EachTypeAndCodeHasOneRowAndEachFamilyAMainModel)
{
    std::set<std::pair<int, int>> seen;
    // insert returns false in second for a pair already present, so a duplicate row is reported by
    // its name.
    for (const LoggerModel& model : LoggerModels::all())
        EXPECT_TRUE(seen.insert({model.deviceType, model.deviceCode}).second) << model.name;
    for (KivDeviceType family : {KIV_DEVICE_MICRO, KIV_DEVICE_MK4, KIV_DEVICE_MK4PLUS, KIV_DEVICE_ROQ,
                                 KIV_DEVICE_LAPTAC, KIV_DEVICE_MK3})
        EXPECT_EQ(LoggerModels::ofFamily(family).family, family);
}

// Code 17 is used by type 7 (MICRO) and type 4 (MK4), so the code alone is ambiguous. Type 9
// matches neither row and falls back to the first one, whereas an unknown code gives null and must
// be checked before use.
TEST(LoggerModels, ACodeMadeAsTwoModelsIsFoundByItsType)
{
    ASSERT_NE(LoggerModels::find(17, 7), nullptr);
    EXPECT_EQ(LoggerModels::find(17, 7)->family, KIV_DEVICE_MICRO);
    EXPECT_EQ(LoggerModels::find(17, 4)->family, KIV_DEVICE_MK4);
    // Without a type (or with one that does not make it), the first row of the code.
    EXPECT_EQ(LoggerModels::find(17)->family, KIV_DEVICE_MK4);
    EXPECT_EQ(LoggerModels::find(17, 9)->family, KIV_DEVICE_MK4);
    EXPECT_EQ(LoggerModels::find(99), nullptr);
    EXPECT_EQ(LoggerModels::find(-1), nullptr);
}

// The description chooses which production texts are acceptable; KIV17 allows two and the
// production text settles it. A known description with an unsuitable production text gives
// KIV_DEVICE_UNKNOWN, while an unrecognised description gives no value at all, even beside a
// plausible production text.
TEST(LoggerModels, FamilyOfTheEepromTexts)
{
    struct Case {
        const char* description;
        const char* production;
        std::optional<KivDeviceType> family;
    };
    const Case cases[] = {
        {"KIV15", "mK3uC01", KIV_DEVICE_MICRO},
        {"KIV16", "mK4uC01", KIV_DEVICE_MK4},
        {"KIV17", "mK4uC01", KIV_DEVICE_MK4},
        {"KIV17", "mK3uCm01", KIV_DEVICE_MICRO},
        // "mK4uCp" also holds "mK4uC": the description code decides.
        {"KIV18", "mK4uCp01", KIV_DEVICE_MK4PLUS},
        {"KIV16", "mK4uCp01", KIV_DEVICE_MK4},
        {"KIV18", "mK4uC01", KIV_DEVICE_UNKNOWN},
        {"KIV12", "mK3uC02", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoggerModels::familyOfEeprom(c.description, c.production), c.family)
            << c.description << " " << c.production;
    // The legacy text is searched anywhere in the serial, hence the leading x, but upper and lower
    // case matter: "MK4uC" is found and "mK4uC" is not.
    EXPECT_EQ(LoggerModels::familyOfLegacySerial("xMK3uC12"), KIV_DEVICE_MICRO);
    EXPECT_EQ(LoggerModels::familyOfLegacySerial("MK4uC000"), KIV_DEVICE_MK4);
    EXPECT_EQ(LoggerModels::familyOfLegacySerial("mK4uC000"), std::nullopt);
}

// Most limits are tested on or next to the firmware where the answer changes, such as 945 and 946
// for temperature or 616 and 617 for direct sector reads. Eeprom runs the other way: it is present
// up to 499 and gone from 500. A gate belongs to a type and code together, so a high firmware such
// as 999 does not give a feature to a model that lacks it.
TEST(LoggerModels, FeatureGatesByTypeCodeAndFirmware)
{
    struct Case {
        LoggerFeature feature;
        int type, code, firmware;
        bool has;
    };
    const Case cases[] = {
        {LoggerFeature::Temperature, 9, 18, 946, true},        {LoggerFeature::Temperature, 9, 18, 945, false},
        {LoggerFeature::Temperature, 4, 16, 626, true},        {LoggerFeature::Temperature, 4, 17, 645, false},
        {LoggerFeature::Temperature, 7, 17, 999, false},       {LoggerFeature::AlternatingBattery, 7, 15, 452, true},
        {LoggerFeature::AlternatingBattery, 7, 17, 650, false}, {LoggerFeature::AlternatingBattery, 4, 15, 999, false},
        // Only the old MK4 is gated; every other model records 8-bit samples.
        {LoggerFeature::EightBitSamples, 4, 16, 612, false},   {LoggerFeature::EightBitSamples, 4, 16, 613, true},
        {LoggerFeature::EightBitSamples, 7, 15, 1, true},      {LoggerFeature::Eeprom, 7, 15, 499, true},
        {LoggerFeature::Eeprom, 7, 15, 500, false},             {LoggerFeature::Magnetometer, 9, 18, 960, true},
        {LoggerFeature::Magnetometer, 4, 16, 960, false},      {LoggerFeature::InterleavedSampleGroups, 4, 16, 960, true},
        {LoggerFeature::ExactRunCount, 7, 15, 217, false},     {LoggerFeature::DirectSectorRead, 4, 16, 617, true},
        {LoggerFeature::DirectSectorRead, 4, 16, 616, false},  {LoggerFeature::DirectSectorRead, 7, 15, 999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoggerModels::hasFeature(c.feature, c.type, c.code, c.firmware), c.has)
            << static_cast<int>(c.feature) << " " << c.type << " " << c.code << " " << c.firmware;
}

}  // namespace
}  // namespace kiv
