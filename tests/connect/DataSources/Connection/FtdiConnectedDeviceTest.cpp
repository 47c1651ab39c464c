/*
 * Feeds pairs of EEPROM serial and description texts to the parser and checks how it ends: a
 * family decided, an unknown family with or without a logged warning, or an exception. The table
 * covers texts that parse without throwing, and the last test covers serial texts that must throw.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "connect/DataSources/Connection/FtdiConnectedDevice.h"

namespace kiv {
namespace {

struct FamilyCase {
    const char* serial;
    const char* description;
    KivDeviceType family;
    // "MK" plus the part after the underscore, so "2020mK4uCp_412345" gives "MK412345". It stays
    // empty when the serial text does not split into exactly two parts, as with "OLDMK3uC0042" or
    // "A_B_C".
    const char* derivedSerial;
    const char* warning;  // nullptr: none expected
};

class FamilyRecognition : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyRecognition, DecidesFamilyAndSerialFromEepromTexts)
{
    const FamilyCase& c = GetParam();
    // Has to exist before the parse to catch what it logs. Each case gets its own, so a quiet case
    // can demand that there are no messages at all.
    log::ScopedObserver observer;
    FtdiConnectedDevice entry;
    entry.ftdiSerialNumber = c.serial;
    entry.ftdiDescription = c.description;
    entry.parseProductionCodeFormat();
    EXPECT_EQ(entry.familyType, c.family);
    EXPECT_EQ(entry.derivedSerial, c.derivedSerial);
    if (c.warning != nullptr)
        EXPECT_TRUE(observer.contains(log::Level::WARNING,
                                      std::string(c.warning) + c.serial + " " + c.description));
    else
        EXPECT_TRUE(observer.messages().empty());
}

// Under KIV17 the production code settles the family: "mK4uC-mK3uCm" gives MK4 but "xmK3uCm" gives
// MICRO. The two OLD serials have no underscore and get their family whatever the description
// says.
INSTANTIATE_TEST_SUITE_P(
    EepromTexts, FamilyRecognition,
    testing::Values(
        FamilyCase{"2020mK4uCp_412345", "KIV18_motiKIV", KIV_DEVICE_MK4PLUS, "MK412345", nullptr},
        FamilyCase{"mK4uC-mK3uCm_400001", "KIV17", KIV_DEVICE_MK4, "MK400001", nullptr},
        FamilyCase{"xmK3uCm_700002", "KIV17_a", KIV_DEVICE_MICRO, "MK700002", nullptr},
        FamilyCase{"mK3uC_700003", "KIV15_Micro", KIV_DEVICE_MICRO, "MK700003", nullptr},
        FamilyCase{"mK4uC_400004", "KIV16_MK4", KIV_DEVICE_MK4, "MK400004", nullptr},
        // A known description code whose production code does not fit stays unknown quietly.
        FamilyCase{"mK4uC_400005", "KIV18_x", KIV_DEVICE_UNKNOWN, "MK400005", nullptr},
        FamilyCase{"mK4uC_400006", "KIV99_x", KIV_DEVICE_UNKNOWN, "MK400006",
                   "device type unrecognised: "},
        // A description with more than two parts counts as a whole.
        FamilyCase{"mK4uC_400007", "KIV16_a_b", KIV_DEVICE_UNKNOWN, "MK400007",
                   "device type unrecognised: "},
        FamilyCase{"OLDMK3uC0042", "anything", KIV_DEVICE_MICRO, "", nullptr},
        FamilyCase{"OLDMK4uC0042", "anything", KIV_DEVICE_MK4, "", nullptr},
        FamilyCase{"A_B_C", "KIV18_x", KIV_DEVICE_UNKNOWN, "", "parse production code fail: "},
        FamilyCase{"FT232R", "USB Serial", KIV_DEVICE_UNKNOWN, "", "parse production code fail: "}));

TEST(FtdiConnectedDevice, RejectsSerialTextsThatNameNoPort)
{
    // Nothing at all, nothing after the underscore, and nothing before it. A text without any
    // underscore, such as "FT232R" in the table above, does not throw but ends as unknown with a
    // warning.
    for (const char* serial : {"", "mK4uC_", "_412345"}) {
        FtdiConnectedDevice entry;
        entry.ftdiSerialNumber = serial;
        entry.ftdiDescription = "KIV18_x";
        try {
            entry.parseProductionCodeFormat();
            ADD_FAILURE() << "accepted \"" << serial << "\"";
        } catch (const FtdiConnectedDevice::InvalidFtdiInfo& e) {
            EXPECT_STREQ(e.what(), "Invalid KIV FTDI info");
        }
    }
}

}  // namespace
}  // namespace kiv
