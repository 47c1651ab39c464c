/*
 * Checks how RecordingInfo and its family classes turn 256-byte sectors into a recording and the
 * recording into a .datx file. decodeSector appends sample bytes and counts samples, storeSector
 * also takes the status record from the sector's end, and writeRecordingToDatxFile names and
 * writes the result and notes its name, size and digest. Sectors are built by hand and entries
 * come from entryOf, so no logger or emulator takes part. An entry has to exist before its header,
 * sectors or file can be used.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Sha256.h"
#include "connect/DataSources/RecordingInfo_LapTAC.h"
#include "connect/DataSources/RecordingInfo_MK4.h"
#include "connect/DataSources/RecordingInfo_MK4Plus.h"
#include "connect/DataSources/RecordingInfo_Micro.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"
#include "connect/DataSources/RecordingInfo_mK3.h"
#include "core/parse/DatxFileParser.h"
#include "tests/core/parse/TempDir.h"

namespace kiv {
namespace {

using SectorBytes = std::array<std::uint8_t, RecordingInfo::kSectorBytes>;
// Not zero, and not one of the leading bytes that mark a run for the ROQ, so that each filler
// group counts as a single sample.
constexpr std::uint8_t kFiller = 0x12;

// ROQ entries are made elsewhere; tests make one the generic way.
class TestableROQ : public RecordingInfo_ROQ {
public:
    // Gives the tests access to setupGeneric, which is called here from within a derived class.
    void makeEntry(const DatxHeader& header) { setupGeneric(header); }
};

// A sector of filler samples (never a run) whose leading groups are given.
SectorBytes sectorWith(const std::vector<std::vector<std::uint8_t>>& leadingGroups)
{
    // The array starts out uninitialised, so the fill comes first. The groups are then laid end to
    // end from byte 0, whatever their lengths; nothing checks the bounds, so together they must
    // fit into one sector.
    SectorBytes sector;
    sector.fill(kFiller);
    std::size_t at = 0;
    for (const auto& group : leadingGroups) {
        for (std::uint8_t byte : group)
            sector[at++] = byte;
    }
    return sector;
}

// A family's recording class with the type and code that its loggers report. make may return an
// object without entries or, as for the ROQ, one that already has its entry.
struct Model {
    const char* name;
    std::function<std::unique_ptr<RecordingInfo>()> make;
    int deviceType;
    int deviceCode;
};

std::unique_ptr<RecordingInfo> makeROQ()
{
    auto info = std::make_unique<TestableROQ>();
    DatxHeader header;
    header.deviceType = 4;
    header.deviceCode = 41;
    info->makeEntry(header);
    return info;
}

const Model kMicro{"Micro", [] { return std::make_unique<RecordingInfo_Micro>(); }, 7, 15};
const Model kMK4{"MK4", [] { return std::make_unique<RecordingInfo_MK4>(); }, 4, 16};
const Model kMK4Plus{"MK4Plus", [] { return std::make_unique<RecordingInfo_MK4Plus>(); }, 9, 18};
const Model kMK3{"mK3", [] { return std::make_unique<RecordingInfo_mK3>(); }, 3, 12};
const Model kLapTAC{"LapTAC", [] { return std::make_unique<RecordingInfo_LapTAC>(); }, 6, 6};
const Model kROQ{"ROQ", makeROQ, 4, 41};

// A recording entry of the model, made as stage 4 makes it, then given the sampling values
// that the recording-information commands would fill.
std::unique_ptr<RecordingInfo> entryOf(const Model& model, int bits = 8, int firmware = 0,
                                       bool extended = false)
{
    std::unique_ptr<RecordingInfo> info = model.make();
    // The ROQ comes with its entry made, and calling setup here would go past the way makeROQ made
    // it.
    if (info->getNumRecordings() == 0) {
        DatxHeader device;
        device.deviceType = model.deviceType;
        device.deviceCode = model.deviceCode;
        device.firmwareVersion = firmware;
        device.extendedPayload = extended;
        device.setSerialNumberFromString("MK412345");
        info->setup(device);
    }
    // Firmware and payload are set again on the entry itself: an entry that skipped setup has not
    // received them yet.
    DatxHeader& header = info->getHeader(0);
    header.firmwareVersion = firmware;
    header.extendedPayload = extended;
    header.bitResolution = bits;
    header.sampleRate = 20;
    header.rangeCode = 1;
    header.startDateTime = DateTime(2021, 3, 8, 9, 5, 40);
    // Seven days and 30 seconds after the start; the duration test relies on this difference.
    header.stopDateTime = DateTime(2021, 3, 15, 9, 6, 10);
    return info;
}

// Leading groups of one sector and what decoding that sector once must yield. dataBytes is the
// part taken as samples; samples counts a run with its full length and another group as one.
struct DecodeCase {
    const Model* model;
    int bits;
    int firmware;
    bool extended;
    std::vector<std::vector<std::uint8_t>> groups;
    std::size_t dataBytes;
    std::uint32_t samples;
};

class SectorDecoding : public testing::TestWithParam<DecodeCase> {};

// Decodes the same sector twice. The second pass must exactly double both figures, which shows
// that sectors are appended and that no run carries over from one sector into the next.
TEST_P(SectorDecoding, AppendsSampleBytesAndCountsRuns)
{
    const DecodeCase& c = GetParam();
    auto info = entryOf(*c.model, c.bits, c.firmware, c.extended);
    const SectorBytes sector = sectorWith(c.groups);
    info->decodeSector(0, sector);
    const auto& raw = info->getRecording(0).getDataSection().rawData;
    // Checked with ASSERT because the comparison below walks the sector for as many bytes as raw
    // holds.
    ASSERT_EQ(raw.size(), c.dataBytes);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), sector.begin()));
    EXPECT_EQ(info->getSampleCount(0), c.samples);

    info->decodeSector(0, sector);
    EXPECT_EQ(info->getRecording(0).getDataSection().rawData.size(), 2 * c.dataBytes);
    EXPECT_EQ(info->getSampleCount(0), 2 * c.samples);
}

// The number of groups is the data size over the group size. At 10 bits 248 / 4 = 62 groups, of
// which one is a run of 7, so 7 + 61; the extended payload leaves 240 / 4 = 60. With 8-byte groups
// 240 / 8 = 30 and 248 / 8 = 31. A group is a run only if all bytes before its length byte are
// zero, so 00 01 00 counts one. The mK3 keeps 3-byte groups even at 10 bits, and the LapTAC takes
// the whole sector without counting samples.
INSTANTIATE_TEST_SUITE_P(
    Models, SectorDecoding,
    testing::Values(
        // 3-byte groups: 00 00 05 is a run of 5, 12 34 56 one sample; 84 groups in all.
        DecodeCase{&kMicro, 8, 500, false, {{0, 0, 5}, {0x12, 0x34, 0x56}}, 252, 5 + 83},
        DecodeCase{&kMicro, 10, 500, false, {{0, 0, 0, 7}}, 248, 7 + 61},
        DecodeCase{&kMK4, 8, 600, false, {{0, 0, 5}, {0, 1, 0}}, 252, 5 + 83},
        DecodeCase{&kMK4, 10, 600, false, {{0, 0, 0, 7}, {0, 0, 1, 0}}, 248, 7 + 61},
        DecodeCase{&kMK4Plus, 8, 950, false, {{0, 0, 5}}, 252, 5 + 83},
        DecodeCase{&kMK4Plus, 10, 950, false, {{0, 0, 0, 9}}, 248, 9 + 61},
        DecodeCase{&kMK4Plus, 10, 950, true, {{0, 0, 0, 9}}, 240, 9 + 59},
        // 8-byte groups: the last four bytes are never looked at.
        DecodeCase{&kMK4Plus, 10, 960, true, {{0, 0, 0, 9, 1, 2, 3, 4}, {1, 2, 3, 4, 0, 0, 0, 0}}, 240,
                   9 + 29},
        DecodeCase{&kMK4Plus, 10, 960, false, {{0, 0, 0, 9, 0, 0, 0, 0}}, 248, 9 + 30},
        DecodeCase{&kMK3, 10, 0, false, {{0, 0, 5}}, 252, 5 + 83},
        DecodeCase{&kLapTAC, 8, 0, false, {{0, 0, 5}}, 256, 0},
        // FD 09 00 00 is a run of 10; FD 09 00 01 and FE 00 00 00 (a run of 1) count one each.
        DecodeCase{&kROQ, 8, 0, false, {{0xFD, 9, 0, 0}, {0xFD, 9, 0, 1}, {0xFE, 0, 0, 0}, {0xFC, 9, 0, 0}},
                   240, 10 + 1 + 1 + 1 + 56}),
    [](const testing::TestParamInfo<DecodeCase>& info) {
        // Test names must be unique, so two cases may not agree in model, bits, firmware and
        // payload together.
        return std::string(info.param.model->name) + "_" + std::to_string(info.param.bits) + "bit_fw"
            + std::to_string(info.param.firmware) + (info.param.extended ? "_extended" : "");
    });

// A block is 64 samples, and an exact half goes to the even neighbour: 32 is 0.5 and gives 0, 96
// is 1.5 and gives 2, 160 is 2.5 and gives 2, 224 is 3.5 and gives 4.
TEST(RecordingInfo, BlockCountsRoundHalfToEven)
{
    const struct {
        std::uint32_t samples;
        std::uint32_t blocks;
    } cases[] = {{0, 0}, {32, 0}, {33, 1}, {64, 1}, {96, 2}, {100, 2}, {160, 2}, {224, 4}, {6400, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordingInfo::roundHalfToEven(c.samples), c.blocks) << c.samples;
}

// Status record bytes at the end of a sector.
void setRecordBytes(SectorBytes& sector, std::size_t at, const std::vector<std::uint8_t>& bytes)
{
    // Overwrites in place without a bounds check; the position plus the number of bytes must not
    // exceed the sector size.
    std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
}

// Bytes 252 to 254 are the counter, high byte first, and byte 255 is the battery. The block count
// is taken from all samples so far and not summed per sector: 84 / 64 rounds to 1 and 168 / 64 to
// 3, where adding rounded sectors would give 2.
TEST(RecordingInfo, GenericRecordHoldsCounterBlocksAndBattery)
{
    auto info = entryOf(kMicro);
    SectorBytes sector = sectorWith({});
    setRecordBytes(sector, 252, {0x01, 0x02, 0x03, 0xB4});
    info->storeSector(0, sector);  // 84 samples: 1.3 blocks
    info->storeSector(0, sector);  // 168 samples: 2.6 blocks
    const DatxSensorData& sensors = info->getRecording(0).getSensorData();
    EXPECT_EQ(sensors.ledFlashCounter, (std::vector<std::uint32_t>{0x010203, 0x010203}));
    EXPECT_EQ(sensors.blockCount, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(sensors.batteryValue, (std::vector<std::uint16_t>{0xB4, 0xB4}));
    EXPECT_EQ(sensors.valid, (std::vector<bool>{true, true}));
    EXPECT_TRUE(sensors.temperatureValue.empty());
    EXPECT_TRUE(sensors.magnetometer.empty());
}

// The temperature stands in bytes 250 and 251, low byte first, so 34 12 reads 0x1234. It counts
// from firmware 626 for code 16 and from 646 for code 17; with another device type or code it is
// left out, however high the firmware.
TEST(RecordingInfo, MK4RecordsTemperatureFromItsFirmware)
{
    const struct {
        int deviceType;
        int deviceCode;
        int firmware;
        bool temperature;
    } cases[] = {{4, 16, 626, true},  {4, 16, 625, false}, {4, 17, 646, true},
                 {4, 17, 645, false}, {7, 16, 700, false}, {4, 18, 999, false}};
    for (const auto& c : cases) {
        auto info = entryOf(kMK4, 8, c.firmware);
        // Type and code are changed on the finished entry, which shows that the decision follows
        // the entry's header and not the class alone.
        info->getHeader(0).deviceType = c.deviceType;
        info->getHeader(0).deviceCode = c.deviceCode;
        SectorBytes sector = sectorWith({});
        setRecordBytes(sector, 250, {0x34, 0x12});
        info->storeSector(0, sector);
        const auto& temperature = info->getRecording(0).getSensorData().temperatureValue;
        if (c.temperature)
            EXPECT_EQ(temperature, std::vector<std::uint16_t>{0x1234}) << c.deviceCode << "/" << c.firmware;
        else
            EXPECT_TRUE(temperature.empty()) << c.deviceCode << "/" << c.firmware;
    }
}

// From byte 241 on: 5E 01 is the temperature, low byte first. The magnetometer follows as three
// signed 16-bit values, high byte first: FF FE is -2, 00 02 is 2 and 80 00 is -32768. The
// barometer closes with 03 E8 = 1000 and the signed byte 80 = -128.
TEST(RecordingInfo, MK4PlusRecordsMagnetometerBarometerAndTemperature)
{
    auto info = entryOf(kMK4Plus, 10, 960, true);
    SectorBytes sector = sectorWith({});
    setRecordBytes(sector, 241, {0x5E, 0x01, 0xFF, 0xFE, 0x00, 0x02, 0x80, 0x00, 0x03, 0xE8, 0x80});
    info->storeSector(0, sector);
    const DatxSensorData& sensors = info->getRecording(0).getSensorData();
    ASSERT_EQ(sensors.magnetometer.size(), 1u);
    EXPECT_EQ(sensors.magnetometer[0], (std::array<std::int32_t, 3>{-2, 2, -32768}));
    EXPECT_EQ(sensors.barometerInteger, std::vector<std::int32_t>{1000});
    EXPECT_EQ(sensors.barometerFraction, std::vector<std::int32_t>{-128});
    EXPECT_EQ(sensors.temperatureValue, std::vector<std::uint16_t>{0x015E});
}

// Without the extended payload the temperature moves from byte 241 to byte 250. 946 is the first
// firmware that has it, so 945 must leave the list empty and not store a zero.
TEST(RecordingInfo, MK4PlusWithoutExtendedPayloadTakesTemperatureBeforeTheRecord)
{
    for (int firmware : {946, 945}) {
        auto info = entryOf(kMK4Plus, 10, firmware, false);
        SectorBytes sector = sectorWith({});
        setRecordBytes(sector, 250, {0x34, 0x12});
        info->storeSector(0, sector);
        const DatxSensorData& sensors = info->getRecording(0).getSensorData();
        EXPECT_TRUE(sensors.magnetometer.empty());
        if (firmware >= 946)
            EXPECT_EQ(sensors.temperatureValue, std::vector<std::uint16_t>{0x1234});
        else
            EXPECT_TRUE(sensors.temperatureValue.empty());
    }
}

// Here the battery comes first, at byte 250, and the counter follows in 251 to 253. The battery is
// a signed byte widened to 16 bits, so FF becomes 0xFFFF while 7F stays 0x007F.
TEST(RecordingInfo, ROQRecordScalesBlocksAndWidensSignedBattery)
{
    auto info = makeROQ();
    SectorBytes sector = sectorWith({{0xFD, 9, 0, 0}});  // 10 + 59 = 69 samples
    setRecordBytes(sector, 250, {0xFF, 0x0A, 0x0B, 0x0C});
    info->storeSector(0, sector);
    // Only the battery byte changes, so that both signs are covered by one recording.
    sector[250] = 0x7F;
    info->storeSector(0, sector);
    const DatxSensorData& sensors = info->getRecording(0).getSensorData();
    EXPECT_EQ(sensors.ledFlashCounter, (std::vector<std::uint32_t>{0x0A0B0C, 0x0A0B0C}));
    // 69 x 150 / 64 = 161.7; 138 x 150 / 64 = 323.4
    EXPECT_EQ(sensors.blockCount, (std::vector<std::uint32_t>{162, 323}));
    EXPECT_EQ(sensors.batteryValue, (std::vector<std::uint16_t>{0xFFFF, 0x007F}));
}

// The header that the naming tests start from. Its start of 9:05:40 rounds up to 9:06, which makes
// the rounding visible in the name.
DatxHeader namingHeader()
{
    DatxHeader header;
    header.deviceType = 4;
    header.deviceCode = 16;
    header.firmwareVersion = 600;
    header.setSerialNumberFromString("MK441234");
    header.fileCode = "RUN00042";
    header.sampleRate = 20;
    header.rangeCode = 1;
    header.startDateTime = DateTime(2021, 3, 8, 9, 5, 40);
    header.stopDateTime = DateTime(2021, 3, 15, 9, 6, 10);
    return header;
}

// The name is made of file code, serial number, sampling values, start and duration. 204a begins
// with the sample rate 20 followed by 4 for range code 1; codes 0 and 2 give 2 and 8 in the cases
// further down.
TEST(RecordingInfo, GenericFileNameOfTheWorkedExample)
{
    EXPECT_EQ(RecordingInfo::makeGenericFileName(namingHeader()),
              "RUN00042-MK441234 204a 8Mar21 9-06am for 7d");
}

// Each row changes one or a few fields of the common header. Empty texts drop out together with
// their dash, and zero parts of a duration are left out, as in 1d 5m.
TEST(RecordingInfo, GenericFileNameParts)
{
    const struct {
        std::function<void(DatxHeader&)> change;
        const char* name;
    } cases[] = {
        {[](DatxHeader& h) { h.auxText3 = "DL7"; }, "DL7-RUN00042-MK441234 204a 8Mar21 9-06am for 7d"},
        {[](DatxHeader& h) { h.fileCode.clear(); }, "MK441234 204a 8Mar21 9-06am for 7d"},
        {[](DatxHeader& h) {
             // Half a minute rounds up, so 0:29:30 is shown as 12-30am, and the 25 seconds run
             // from that rounded start to 0:30:25.
             h.startDateTime = DateTime(2021, 3, 8, 0, 29, 30);
             h.stopDateTime = DateTime(2021, 3, 8, 0, 30, 25);
         },
         "RUN00042-MK441234 204a 8Mar21 12-30am for 25s"},
        {[](DatxHeader& h) {
             h.startDateTime = DateTime(2021, 3, 8, 10, 0, 15);
             h.stopDateTime = DateTime(2021, 3, 8, 10, 0, 59);
         },
         "RUN00042-MK441234 204a 8Mar21 10-00am for 45s"},
        {[](DatxHeader& h) {
             // Noon is 12pm and midnight 12am. Equal start and stop give 0m and not an invalid
             // duration.
             h.startDateTime = DateTime(2021, 3, 8, 12, 0, 10);
             h.stopDateTime = h.startDateTime;
         },
         "RUN00042-MK441234 204a 8Mar21 12-00pm for 0m"},
        {[](DatxHeader& h) {
             // Rounding up the last half minute of a year carries through day, month and year, so
             // the name says 1Jan22.
             h.startDateTime = DateTime(2021, 12, 31, 23, 59, 30);
             h.stopDateTime = DateTime(2022, 1, 1, 3, 0, 0);
         },
         "RUN00042-MK441234 204a 1Jan22 12-00am for 3h"},
        {[](DatxHeader& h) { h.stopDateTime = DateTime(2021, 3, 9, 9, 11, 0); },
         "RUN00042-MK441234 204a 8Mar21 9-06am for 1d 5m"},
        {[](DatxHeader& h) { h.stopDateTime = DateTime(2021, 3, 9, 11, 11, 0); },
         "RUN00042-MK441234 204a 8Mar21 9-06am for 1d 2h 5m"},
        {[](DatxHeader& h) { h.stopDateTime = DateTime(2021, 3, 1, 0, 0, 0); },
         "RUN00042-MK441234 204a 8Mar21 9-06am for INVALID_DURATION"},
        {[](DatxHeader& h) {
             // The serial prefix follows the device type: with type 9 the same number reads
             // MK491234. The letters after the range show what is recorded besides acceleration,
             // here with temperature and extended payload.
             h.deviceType = 9;
             h.deviceCode = 18;
             h.firmwareVersion = 946;
             h.extendedPayload = true;
             h.rangeCode = 2;
             h.startDateTime = DateTime(2021, 3, 8, 15, 5, 0);
         },
         "RUN00042-MK491234 208atmb 8Mar21 3-05pm for 6d 18h 1m"},
        {[](DatxHeader& h) {
             // 626 is the first firmware that records temperature for this type and code, which
             // adds the t.
             h.firmwareVersion = 626;
             h.rangeCode = 0;
         },
         "RUN00042-MK441234 202at 8Mar21 9-06am for 7d"},
        // A date the calendar cannot take is shown as it is, never an exception.
        {[](DatxHeader& h) { h.startDateTime = DateTime(2021, 13, 8, 9, 5, 40); },
         "RUN00042-MK441234 204a 8M1321 9-05am for INVALID_DURATION"},
    };
    for (const auto& c : cases) {
        // A fresh header for each row keeps one row's change out of the next.
        DatxHeader header = namingHeader();
        c.change(header);
        EXPECT_EQ(RecordingInfo::makeGenericFileName(header), c.name);
    }
}

// Separators, colons and control characters each turn into an underscore. Dots stay inside a
// longer text, where without a separator they cannot name a parent folder, but a text that is only
// "." or ".." is replaced altogether. Bytes of a UTF-8 character pass unchanged.
TEST(RecordingInfo, LoggerTextsCannotLeaveTheFileName)
{
    const struct {
        const char* text;
        const char* safe;
    } cases[] = {{"RUN00042", "RUN00042"}, {"../../evil", ".._.._evil"}, {"..", "__"},
                 {".", "_"},               {"a\\b:c", "a_b_c"},          {"x\ny\x7F\x01", "x_y__"},
                 {"/etc/passwd", "_etc_passwd"}, {"caf\xC3\xA9", "caf\xC3\xA9"}};
    for (const auto& c : cases)
        EXPECT_EQ(RecordingInfo::sanitiseFileNameText(c.text), c.safe);

    // Each logger text is cleaned by itself before the parts are joined, so the dashes between
    // them are the name's own.
    DatxHeader header = namingHeader();
    header.auxText3 = "/tmp/x";
    header.fileCode = "../..";
    EXPECT_EQ(RecordingInfo::makeGenericFileName(header), "_tmp_x-.._..-MK441234 204a 8Mar21 9-06am for 7d");
}

// The name is built from the download time to the second and uses neither start, duration nor
// sampling values. The fields checked first are set by the LapTAC's setup itself; the device
// header here does not supply them. The prefix from auxText3 is cleaned just as in the generic
// name.
TEST(RecordingInfo, LapTACFileNameCarriesTheDownloadTime)
{
    RecordingInfo_LapTAC info;
    DatxHeader header;
    header.deviceType = 6;
    header.deviceCode = 6;
    header.setSerialNumberFromString("LT162345");
    info.setup(header);
    DatxHeader& entry = info.getHeader(0);
    EXPECT_TRUE(entry.altSerialPrefix);
    EXPECT_EQ(entry.compression, 7);
    EXPECT_EQ(entry.payloadBytesPerSector, 240);
    EXPECT_EQ(entry.stopReason, 0);
    EXPECT_EQ(entry.dataLayout, 3);
    entry.downloadDateTime = DateTime(2021, 3, 8, 14, 5, 9);
    EXPECT_EQ(info.makeFileName(entry), "LT162345_20210308_140509");
    entry.auxText3 = "DL/1";
    EXPECT_EQ(info.makeFileName(entry), "DL_1-LT162345_20210308_140509");
}

// Calling setup twice must leave one entry, since it replaces the old one and does not add to it.
// Identity fields are copied, but the sample rate of 50 is not: it belongs to a recording, and the
// fresh entry starts at 0.
TEST(RecordingInfo, SetupCopiesTheDeviceIdentityIntoOneFreshEntry)
{
    RecordingInfo_MK4Plus info;
    DatxHeader device;
    device.deviceType = 9;
    device.deviceCode = 18;
    device.firmwareVersion = 961;
    device.auxText1 = "mK4uCp_412345";
    device.payloadBytesPerSector = 240;
    device.extendedPayload = true;
    device.serialDigits = {4, 1, 2, 3, 4};
    device.sampleRate = 50;  // not the device's to give
    info.setup(device);
    info.setup(device);
    ASSERT_EQ(info.getNumRecordings(), 1u);
    const DatxHeader& entry = info.getHeader(0);
    EXPECT_EQ(entry.deviceType, 9);
    EXPECT_EQ(entry.deviceCode, 18);
    EXPECT_EQ(entry.firmwareVersion, 961);
    EXPECT_EQ(entry.auxText1, "mK4uCp_412345");
    EXPECT_EQ(entry.payloadBytesPerSector, 240);
    EXPECT_TRUE(entry.extendedPayload);
    EXPECT_TRUE(entry.serialKnown);
    EXPECT_EQ(entry.serialDigits, (std::array<std::uint8_t, 5>{4, 1, 2, 3, 4}));
    EXPECT_EQ(entry.sampleRate, 0);
    EXPECT_EQ(info.getSampleCount(0), 0u);
}

// recordLength is the number of trailer bytes for each sector. tail tells whether the four
// characters "tail" stand between the sample data and the trailer.
struct WriteCase {
    const Model* model;
    int bits;
    int firmware;
    bool extended;
    std::size_t recordLength;
    bool tail;
};

class RecordingWrite : public testing::TestWithParam<WriteCase> {};

// Stores three sectors, writes them and checks the file three ways: its size and bytes on disk,
// its trailer through DatxSensorData, and the whole through DatxFileParser.
TEST_P(RecordingWrite, WritesAFileOfTheRecordedSizeThatReadsBack)
{
    const WriteCase& c = GetParam();
    test::TempDir dir;
    auto info = entryOf(*c.model, c.bits, c.firmware, c.extended);
    for (std::uint8_t i = 0; i < 3; ++i) {
        SectorBytes sector = sectorWith({{0, 0, 0, 5}});
        // In the generic record this is the low byte of the counter, so the records differ and a
        // wrong order or record length shows in the trailer.
        sector[254] = i;
        info->storeSector(0, sector);
    }
    const std::size_t dataBytes = info->getRecording(0).getDataSection().rawData.size();

    log::ScopedObserver observer;
    ASSERT_TRUE(info->writeRecordingToDatxFile(0, dir.folder()));
    ASSERT_EQ(info->getDownloadedFilePaths().size(), 1u);
    const std::string name = info->getDownloadedFilePaths()[0];
    const std::filesystem::path file = dir.path() / (name + ".datx");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;

    const std::uint32_t size = info->getDownloadedFileSizes().at(0);
    // 1024 bytes of header, the sample data, the optional tail marker and one record for each of
    // the three sectors.
    EXPECT_EQ(size, 1024 + dataBytes + (c.tail ? 4 : 0) + 3 * c.recordLength);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    // The size is logged in whole KB rounded up, so that 1025 bytes would read 2KB.
    EXPECT_TRUE(observer.contains(log::Level::INFO, "Creating file: " + name + ".datx ("
                                                        + std::to_string((size + 1023) / 1024) + "KB)"));
    const std::string bytes = test::readFile(file);
    EXPECT_EQ(bytes.substr(1024 + dataBytes, 4) == "tail", c.tail);
    // Beside the name, what the writer wrote: the file's own length and digest.
    const std::vector<std::optional<ContentDigest>> digests = info->getDownloadedFileDigests();
    ASSERT_EQ(digests.size(), 1u);
    ASSERT_TRUE(digests[0].has_value());
    // Computed anew from the bytes read back, so a digest of anything other than the file's
    // content would not match.
    Sha256 ofFile;
    ofFile.update(bytes.data(), bytes.size());
    EXPECT_EQ(digests[0], ofFile.finish());

    // Writing also changes the entry: the version texts and the download time are put into its
    // header, and the trailer is read below with this header.
    const DatxHeader& written = info->getHeader(0);
    EXPECT_EQ(written.versionText, "v8.11.5.93");
    EXPECT_EQ(written.versionMinor, 11);
    EXPECT_NE(written.downloadDateTime.year, 1900);

    // The trailer reads back with the record length the reader derives from the header.
    const DatxSensorData& sent = info->getRecording(0).getSensorData();
    DatxSensorData trailer;
    std::ifstream in(file, std::ios::binary);
    // The reader expects the stream to stand at the first record, behind the tail marker if there
    // is one.
    in.seekg(static_cast<std::streamoff>(1024 + dataBytes + (c.tail ? 4 : 0)));
    trailer.readTrailer(in, size, written);
    EXPECT_EQ(trailer.ledFlashCounter, sent.ledFlashCounter);
    EXPECT_EQ(trailer.blockCount, sent.blockCount);
    EXPECT_EQ(trailer.magnetometer, sent.magnetometer);

    if (c.model->deviceCode == 41)
        return;  // ROQ sections are read by their own reader
    DatxFileParser parser;
    parser.parseFile(dir.folder(), name, ".datx");
    ASSERT_EQ(parser.getStatus(), DATX_STATUS_OK) << parser.getStatusString();
    const auto& parsed = parser.getDataSection().rawData;
    const auto& data = info->getRecording(0).getDataSection().rawData;
    // The parser may return more bytes than were stored, so only the leading part is compared. The
    // check keeps std::equal from running past the end of parsed.
    ASSERT_GE(parsed.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), parsed.begin()));
    EXPECT_EQ(parser.getHeader().getSerialNumberString(), written.getSerialNumberString());
    EXPECT_EQ(parser.getHeader().versionText, "v8.11.5.93");
}

// The record lengths add up: 7 bytes for counter, block count and battery, 2 more with a
// temperature (9), 9 more with magnetometer and barometer (16), and 18 with both. This is why
// MK4Plus firmware 940, below the temperature threshold, has 16 and 960 has 18.
INSTANTIATE_TEST_SUITE_P(Models, RecordingWrite,
                         testing::Values(WriteCase{&kMicro, 8, 500, false, 7, true},
                                         WriteCase{&kMK4, 10, 626, false, 9, true},
                                         WriteCase{&kMK4, 8, 600, false, 7, true},
                                         WriteCase{&kMK4Plus, 10, 960, true, 18, true},
                                         WriteCase{&kMK4Plus, 10, 950, false, 9, true},
                                         WriteCase{&kMK4Plus, 10, 940, true, 16, true},
                                         WriteCase{&kROQ, 8, 0, false, 7, false}),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             // The bit resolution is not part of the name, so two cases that
                             // differ only in it would clash.
                             return std::string(info.param.model->name) + "_fw"
                                 + std::to_string(info.param.firmware)
                                 + (info.param.extended ? "_extended" : "");
                         });

// With no sectors stored, neither the tail marker nor a trailer is written, and the call still
// succeeds.
TEST(RecordingInfo, EmptyRecordingIsHeaderOnly)
{
    test::TempDir dir;
    auto info = entryOf(kMicro);
    log::ScopedObserver observer;
    ASSERT_TRUE(info->writeRecordingToDatxFile(0, dir.folder()));
    EXPECT_EQ(info->getDownloadedFileSizes(), std::vector<std::uint32_t>{1024});
    EXPECT_TRUE(observer.contains(".datx (1KB)"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / (info->getDownloadedFilePaths()[0] + ".datx")), 1024u);
}

// The download folder lies inside the temporary one, so that a file written one level too high
// would be found beside it.
TEST(RecordingInfo, HostileFileCodeStaysInTheDownloadFolder)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "downloads");
    // The folder is passed with its trailing slash, as in the other calls.
    const std::string folder = (dir.path() / "downloads").string() + "/";
    auto info = entryOf(kMicro);
    info->getHeader(0).fileCode = "../../../x";
    info->getHeader(0).auxText3 = "..";
    ASSERT_TRUE(info->writeRecordingToDatxFile(0, folder));
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "downloads"))
        inFolder.push_back(entry.path().filename().string());
    // Exactly one file, and under the name that getDownloadedFilePaths() reports, so the cleaned
    // name is the one handed on to callers.
    EXPECT_EQ(inFolder, std::vector<std::string>{info->getDownloadedFilePaths()[0] + ".datx"});
    std::size_t besideFolder = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++besideFolder;
    // The one entry is the downloads folder itself.
    EXPECT_EQ(besideFolder, 1u);
}

// Name, size and digest keep one place each per attempt, so that the three lists stay in step by
// index. An entry in the list of names is therefore no proof of a file; the return value and the
// presence of a digest tell.
TEST(RecordingInfo, FailedWriteStillRecordsNameAndSize)
{
    auto info = entryOf(kMicro);
    EXPECT_FALSE(info->writeRecordingToDatxFile(0, "/nonexistent-kiv-folder/"));
    EXPECT_EQ(info->getDownloadedFilePaths().size(), 1u);
    EXPECT_EQ(info->getDownloadedFileSizes(), std::vector<std::uint32_t>{1024});
    // No digest stands for bytes that no file holds.
    ASSERT_EQ(info->getDownloadedFileDigests().size(), 1u);
    EXPECT_FALSE(info->getDownloadedFileDigests()[0].has_value());
}

TEST(RecordingInfo, GettersOfTheFirstEntry)
{
    // Without an entry these getters give an empty text and false, so they may be called before
    // setup.
    RecordingInfo_Micro info;
    EXPECT_EQ(info.getDownloadId(), "");
    EXPECT_FALSE(info.getAccelStuck());
    auto entry = entryOf(kMicro);
    entry->getHeader(0).auxText3 = "DL7";
    entry->getHeader(0).accelStuck = true;
    EXPECT_EQ(entry->getDownloadId(), "DL7");
    EXPECT_TRUE(entry->getAccelStuck());
    EXPECT_EQ(entry->getFileCode(0), "");
    EXPECT_EQ(entry->getRecordingDurationSeconds(0), 7 * 86400 + 30);
    // A stop before the start gives 0 and not a negative duration.
    entry->getHeader(0).stopDateTime = DateTime(2021, 3, 1, 0, 0, 0);
    EXPECT_EQ(entry->getRecordingDurationSeconds(0), 0);
}

}  // namespace
}  // namespace kiv
