// The logger emulators keep their own facts about each family, written apart from the
// product's table of logger models; here the two must tell the same story, so that a change
// to one that the other does not follow shows up as a failure rather than as tests that
// quietly exercise a logger nobody makes.
#include <gtest/gtest.h>

#include <string>

#include "core/parse/AccelSectionSettings.h"
#include "core/parse/LoggerModels.h"
#include "emulation/emulator/LoggerEmulator.h"
#include "tests/emulation/emulator/EmulatorHost.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;

struct FamilyPair {
    LoggerFamily emulated;
    KivDeviceType family;
    // Whether the enumeration recognises it by its FTDI EEPROM texts.
    bool enumerated;
};

// The four that store raw samples first.
const FamilyPair kFamilies[] = {
    {LoggerFamily::Micro, KIV_DEVICE_MICRO, true},   {LoggerFamily::MK4, KIV_DEVICE_MK4, true},
    {LoggerFamily::MK4Plus, KIV_DEVICE_MK4PLUS, true}, {LoggerFamily::mK3, KIV_DEVICE_MK3, false},
    {LoggerFamily::LapTAC, KIV_DEVICE_LAPTAC, false},  {LoggerFamily::ROQ, KIV_DEVICE_ROQ, false},
};

// Around every firmware threshold that either side tests.
const int kFirmwares[] = {100, 217, 218, 442, 443, 451, 452, 499, 500, 612, 613, 616, 617,
                          622, 623, 625, 626, 645, 646, 650, 651, 942, 943, 945, 946, 959, 960};

std::string partBefore(const std::string& text, char separator) { return text.substr(0, text.find(separator)); }

class LoggerModelsMatchTheEmulator : public testing::TestWithParam<FamilyPair> {};

TEST_P(LoggerModelsMatchTheEmulator, IdentityAndReplies)
{
    const FamilyPair pair = GetParam();
    emulator::test::EmulatorHost host(pair.emulated, 0x1234);
    const emulator::LoggerIdentity& id = host.logger->identity();
    const LoggerModel* model = LoggerModels::find(id.deviceCode, id.deviceType);
    ASSERT_NE(model, nullptr) << id.deviceCode;
    EXPECT_EQ(model->deviceType, id.deviceType);
    EXPECT_EQ(model->family, pair.family);

    const std::optional<KivDeviceType> byEeprom = LoggerModels::familyOfEeprom(
        partBefore(host.logger->eepromDescription(), '_'), partBefore(host.logger->eepromSerial(), '_'));
    if (pair.enumerated)
        EXPECT_EQ(byEeprom, pair.family) << host.logger->eepromDescription() << " " << host.logger->eepromSerial();
    else
        EXPECT_NE(byEeprom, pair.family);

    host.connect();
    EXPECT_EQ(host.send("v").size(), model->sendsFirmwareHighByte ? 3u : 2u);
    EXPECT_EQ(host.send("n").size(), model->shortSerialReply ? 5u : 6u);
}

// The loggers that store raw samples (the others keep summary records).
class SampleSectorsMatchTheEmulator : public LoggerModelsMatchTheEmulator {};

TEST_P(SampleSectorsMatchTheEmulator, FirmwareFeaturesAndSectorLayout)
{
    const FamilyPair pair = GetParam();
    auto logger = emulator::LoggerEmulator::create(pair.emulated);
    const LoggerModel* model = LoggerModels::find(logger->identity().deviceCode, logger->identity().deviceType);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->makeSection, nullptr) << "a summary-record model";

    emulator::RecordingParameters tenBit = logger->recordingParameters();
    tenBit.bits = 10;
    emulator::RecordingParameters eightBit = tenBit;
    eightBit.bits = 8;
    for (int firmware : kFirmwares) {
        SCOPED_TRACE(firmware);
        logger->setFirmwareVersion(firmware);
        const emulator::LoggerIdentity& id = logger->identity();
        const auto has = [&](LoggerFeature feature) {
            return LoggerModels::hasFeature(feature, id.deviceType, id.deviceCode, id.firmwareVersion);
        };
        const emulator::SectorFormat format = logger->sectorFormat(tenBit);
        EXPECT_EQ(format.temperature != emulator::SectorFormat::Temperature::None, has(LoggerFeature::Temperature));
        EXPECT_EQ(format.alternatingBatteryTemperature, has(LoggerFeature::AlternatingBattery));
        EXPECT_EQ(format.interleavedMagnetometer, has(LoggerFeature::Magnetometer));
        EXPECT_EQ(format.runCountPlusOne, !has(LoggerFeature::ExactRunCount));
        EXPECT_EQ(format.payloadBytes, AccelSectionSettings::kPayloadBytes10Bit);
        EXPECT_EQ(logger->sectorFormat(eightBit).payloadBytes, AccelSectionSettings::kPayloadBytes8Bit);
        if (model->extendedPayloadPossible) {
            emulator::RecordingParameters extended = tenBit;
            extended.extendedPayload = true;
            EXPECT_EQ(logger->sectorFormat(extended).payloadBytes, AccelSectionSettings::kPayloadBytesExtended);
        }
    }
}

std::string familyName(const testing::TestParamInfo<FamilyPair>& info)
{
    return std::string(emulator::familyTraits(info.param.emulated).name);
}

INSTANTIATE_TEST_SUITE_P(Families, LoggerModelsMatchTheEmulator, testing::ValuesIn(kFamilies), familyName);
INSTANTIATE_TEST_SUITE_P(Families, SampleSectorsMatchTheEmulator,
                         testing::ValuesIn(std::begin(kFamilies), std::begin(kFamilies) + 4), familyName);

}  // namespace
}  // namespace kiv
