/*
 * Checks reading, writing and summarising the trailer of battery and sensor records that follows
 * the acceleration data. A DatxHeader decides the record length and which columns exist;
 * readTrailer then fills parallel vectors, one entry per record, and writeTrailer turns these
 * vectors back into bytes. Sample rate matters before records are added, because seconds are
 * computed at that moment. Some values are held from one record to the next, so record order is
 * part of the result. The last tests pick battery points about four hours apart from the filled
 * vectors.
 */
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kiv {
namespace {

// Builds the few header fields that steer trailer reading. The version text has to be set before
// parseVersionString, since the record length depends on the parsed numbers. Layout 3 is used
// because layout 1 has no trailer, and a rate of 20 makes one counter step 64 / 20 = 3.2 s.
DatxHeader headerFor(int type, int code, int firmware, const char* version, bool extended)
{
    DatxHeader h;
    h.deviceType = type;
    h.deviceCode = code;
    h.firmwareVersion = firmware;
    h.versionText = version;
    h.parseVersionString();
    h.extendedPayload = extended;
    h.dataLayout = 3;
    h.sampleRate = 20;
    return h;
}

// Takes ints so that values such as 0xFF can be listed without narrowing errors, and appends them
// one by one so that zero bytes do not end the string.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// Reads `trailer` as the whole stream.
void readAll(DatxSensorData& data, const std::string& trailer, const DatxHeader& header)
{
    std::istringstream in(trailer);
    data.readTrailer(in, static_cast<std::uint32_t>(trailer.size()), header);
}

TEST(DatxSensorDataTest, RecordLengthFollowsModelFirmwareAndWriterVersion)
{
    struct {
        int type, code, firmware;
        const char* version;
        int basic, extended;
    } const cases[] = {
        {9, 18, 950, "v8.10.6.1", 7, 16},  {9, 18, 950, "v8.10.7.0", 9, 18}, {9, 18, 950, "v8.11.0.0", 9, 18},
        {9, 18, 950, "v8.9.0.0", 9, 18},   {9, 18, 945, "v8.11.0.0", 7, 16}, {9, 18, 950, "v7.1.1.1", 7, 16},
        {4, 16, 626, "v8.11.5.93", 9, 18}, {4, 16, 625, "v8.11.5.93", 7, 16}, {4, 17, 646, "v8.11.5.93", 9, 18},
        {4, 17, 645, "v8.11.5.93", 7, 16}, {4, 18, 999, "v8.11.5.93", 7, 16}, {7, 17, 651, "v8.11.5.93", 7, 16},
    };
    for (const auto& c : cases) {
        for (const bool extended : {false, true}) {
            DatxSensorData data;
            // Forty bytes hold two whole records even at the longest length of 18.
            readAll(data, std::string(40, '\0'), headerFor(c.type, c.code, c.firmware, c.version, extended));
            EXPECT_EQ(data.recordLength, extended ? c.extended : c.basic)
                << c.type << "/" << c.code << "/" << c.firmware << " " << c.version;
            EXPECT_EQ(data.hasMagBaro, extended);
        }
    }
}

// 20 bytes hold two records of 7 and 6 bytes left over. The remainder adds no row, but progress
// still reaches 1.
TEST(DatxSensorDataTest, PartialLastRecordIsIgnored)
{
    DatxSensorData data;
    readAll(data, std::string(20, '\x01'), headerFor(4, 16, 600, "v8.11.5.93", false));
    EXPECT_EQ(data.ledFlashCounter.size(), 2u);
    EXPECT_EQ(data.batteryValue.size(), 2u);
    EXPECT_DOUBLE_EQ(data.getProgress(), 1.0);
}

// The first three bytes are the flash counter, the next three the block count, the last the
// battery. 5 is below the earlier 10 and 0xFFFFFF stands for a missing counter, so both rows are
// marked invalid; 12 is valid again. Invalid rows keep their values, which keeps the columns
// parallel.
TEST(DatxSensorDataTest, CountersThatGoBackOrAreMissingAreInvalid)
{
    DatxSensorData data;
    const std::string trailer = bytes({0, 0, 10, 0, 0, 1, 180}) + bytes({0, 0, 5, 0, 0, 2, 181}) +
                                bytes({0xFF, 0xFF, 0xFF, 0, 0, 3, 182}) + bytes({0, 0, 12, 0, 0, 4, 183});
    readAll(data, trailer, headerFor(4, 16, 600, "v8.11.5.93", false));
    EXPECT_EQ(data.valid, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(data.ledFlashCounter, (std::vector<std::uint32_t>{10, 5, 0xFFFFFF, 12}));
    EXPECT_EQ(data.blockCount, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(data.batteryValue, (std::vector<std::uint16_t>{180, 181, 182, 183}));
}

TEST(DatxSensorDataTest, SecondsAreSixtyFourSamplesPerCounter)
{
    DatxSensorData data;
    data.sampleRate = 20;
    data.addBatteryRecord(1000, 0, true);
    // Changing the rate between the calls shows that seconds are fixed when a record is added: the
    // first stays 64000 / 20 = 3200, the second is 64000 / 30 = 2133 with the fraction dropped.
    data.sampleRate = 30;
    data.addBatteryRecord(1000, 0, true);
    EXPECT_EQ(data.seconds, (std::vector<std::uint32_t>{3200, 2133}));
}

// Temperature sits in the last two of 18 bytes, high byte first. 0xFFFF means no reading: the
// first record has nothing to repeat and gives 0, the third repeats 0x0170 from the second.
TEST(DatxSensorDataTest, TemperatureOfFfffRepeatsThePreviousRecord)
{
    DatxSensorData data;
    std::string first(18, '\0');
    first[16] = first[17] = '\xFF';
    std::string second(18, '\0');
    second[16] = 0x01;
    second[17] = 0x70;
    std::string third(18, '\0');
    third[16] = third[17] = '\xFF';
    readAll(data, first + second + third, headerFor(9, 18, 950, "v8.11.5.93", true));
    EXPECT_EQ(data.temperatureValue, (std::vector<std::uint16_t>{0, 0x0170, 0x0170}));
}

// On these loggers the seventh byte is battery in one record and temperature in the next, starting
// with battery. The value that is not sent is held, so 100, 50, 101, 51 becomes batteries 100,
// 100, 101, 101 and temperatures 0, 50, 50, 51. The first temperature is 0 because none has come
// yet.
TEST(DatxSensorDataTest, AlternatingLoggersShareTheBatteryByte)
{
    DatxSensorData data;
    const std::string trailer = bytes({0, 0, 1, 0, 0, 0, 100}) + bytes({0, 0, 2, 0, 0, 0, 50}) +
                                bytes({0, 0, 3, 0, 0, 0, 101}) + bytes({0, 0, 4, 0, 0, 0, 51});
    readAll(data, trailer, headerFor(7, 17, 651, "v8.11.5.93", false));
    EXPECT_TRUE(data.alternating);
    EXPECT_EQ(data.recordLength, 7);
    EXPECT_EQ(data.batteryValue, (std::vector<std::uint16_t>{100, 100, 101, 101}));
    EXPECT_EQ(data.temperatureValue, (std::vector<std::uint16_t>{0, 50, 50, 51}));

    // Below the firmware limit the same bytes are all battery values, and no temperature column is
    // made.
    DatxSensorData older;
    readAll(older, trailer, headerFor(7, 15, 451, "v8.11.5.93", false));
    EXPECT_FALSE(older.alternating);
    EXPECT_TRUE(older.temperatureValue.empty());
}

// With layout 1 the bytes are not read as records, though 70 would make ten of them. Progress must
// still reach 1 so that a caller waiting for the end sees it.
TEST(DatxSensorDataTest, SingleAxisRecordingsHaveNoTrailer)
{
    DatxHeader h = headerFor(0, 0, 100, "v8.11.5.93", false);
    h.dataLayout = 1;
    DatxSensorData data;
    readAll(data, std::string(70, '\x01'), h);
    EXPECT_TRUE(data.ledFlashCounter.empty());
    EXPECT_DOUBLE_EQ(data.getProgress(), 1.0);
}

// Makes records whose bytes differ within a value, so that swapped or shifted bytes show after a
// round trip. The values reach edges too: -32768 is the lowest 16-bit number, and with five
// records the barometer fraction gets to 160, which a signed byte could not hold.
DatxSensorData filled(bool magBaro, bool temperature, std::size_t records)
{
    DatxSensorData d;
    d.sampleRate = 20;
    for (std::size_t i = 0; i < records; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        d.addBatteryRecord(0x010203 * n, 0x0A0B0C + n, true);
        d.addBatteryValue(static_cast<std::uint16_t>(150 + n));
        if (magBaro) {
            d.addMagnetometerSample(-300 + static_cast<int>(n), 200, -32768);
            d.addBarometerSample(1013 - static_cast<int>(n), static_cast<int>(n * 40));
        }
        if (temperature) {
            d.temperatureValue.push_back(static_cast<std::uint16_t>(0x0300 + n));
        }
    }
    return d;
}

// The header used for reading must describe the columns that were written, as the trailer itself
// does not name them: firmware 950 or 900 switches temperature, the extended flag switches
// magnetometer and barometer. Both sides use rate 20, otherwise the seconds would differ.
TEST(DatxSensorDataTest, WrittenTrailerReadsBackForEveryRecordLength)
{
    struct {
        bool magBaro, temperature;
        std::size_t length;
    } const cases[] = {{false, false, 7}, {false, true, 9}, {true, false, 16}, {true, true, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const DatxSensorData written = filled(c.magBaro, c.temperature, 5);
        std::ostringstream out;
        written.writeTrailer(out);
        ASSERT_EQ(out.str().size(), 5 * c.length);

        const DatxHeader h =
            headerFor(9, 18, c.temperature ? 950 : 900, "v8.11.5.93", c.magBaro);
        DatxSensorData read;
        readAll(read, out.str(), h);
        EXPECT_EQ(read.ledFlashCounter, written.ledFlashCounter);
        EXPECT_EQ(read.blockCount, written.blockCount);
        EXPECT_EQ(read.batteryValue, written.batteryValue);
        EXPECT_EQ(read.seconds, written.seconds);
        EXPECT_EQ(read.magnetometer, written.magnetometer);
        EXPECT_EQ(read.barometerInteger, written.barometerInteger);
        EXPECT_EQ(read.barometerFraction, written.barometerFraction);
        EXPECT_EQ(read.barometer, written.barometer);
        EXPECT_EQ(read.temperatureValue, written.temperatureValue);
        EXPECT_EQ(read.magMinimum, written.magMinimum);
        EXPECT_EQ(read.magMaximum, written.magMaximum);
    }
}

// The order is counter (3 bytes), block count (3), battery (1), three magnetometer axes (2 each),
// barometer whole part (2) and fraction (1), then temperature (2). Battery 0x1DE is stored as its
// low byte 0xDE only. The barometer value is -1 + 0x80 / 256 = -0.5, so the fraction is added
// upwards even for negative numbers.
TEST(DatxSensorDataTest, FirstRecordLayoutIsBigEndian)
{
    DatxSensorData d;
    d.addBatteryRecord(0x123456, 0x789ABC, true);
    d.addBatteryValue(0x1DE);
    d.addMagnetometerSample(-2, 0x0102, 3);
    d.addBarometerSample(-1, 0x80);
    d.temperatureValue.push_back(0xABCD);
    std::ostringstream out;
    d.writeTrailer(out);
    EXPECT_EQ(out.str(), bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xFF, 0xFE, 0x01, 0x02, 0x00, 0x03, 0xFF,
                                0xFF, 0x80, 0xAB, 0xCD}));
    EXPECT_FLOAT_EQ(d.barometer[0], -0.5f);
}

// An optional column is written only if it has a value for each record. Magnetometer and barometer
// go together: one missing barometer value drops all nine bytes, leaving 7 per record although the
// magnetometer is complete.
TEST(DatxSensorDataTest, ShortOptionalColumnsAreNotWritten)
{
    DatxSensorData d = filled(true, true, 3);
    d.temperatureValue.pop_back();
    std::ostringstream out;
    d.writeTrailer(out);
    EXPECT_EQ(out.str().size(), 3u * 16);

    DatxSensorData noBaro = filled(true, false, 3);
    noBaro.barometerInteger.pop_back();
    std::ostringstream out2;
    noBaro.writeTrailer(out2);
    EXPECT_EQ(out2.str().size(), 3u * 7);
}

TEST(DatxSensorDataTest, ResetForgetsEverythingIncludingHeldValues)
{
    DatxSensorData d = filled(true, true, 3);
    d.alternating = true;
    d.batteryTurn = false;
    d.reset();
    EXPECT_TRUE(d.ledFlashCounter.empty());
    EXPECT_TRUE(d.magnetometer.empty());
    EXPECT_EQ(d.sampleRate, 1u);
    EXPECT_EQ(d.recordLength, 7);
    EXPECT_TRUE(d.batteryTurn);
    EXPECT_FALSE(d.alternating);
    // The first sample after a reset has to become both minimum and maximum. Extremes left from
    // before would keep -300 as the first minimum, and extremes starting at 0 would give 0 instead
    // of -5 as the second maximum.
    d.addMagnetometerSample(5, -5, 0);
    EXPECT_EQ(d.magMinimum, (std::array<std::int32_t, 3>{5, -5, 0}));
    EXPECT_EQ(d.magMaximum, (std::array<std::int32_t, 3>{5, -5, 0}));
}

// Stores the seconds modulo 1000 as the battery value, so that a picked point can be checked to
// take its time and its value from the same record. Picked times are turned back into seconds
// after the start.
std::vector<std::uint32_t> profileSeconds(const std::vector<std::uint32_t>& seconds)
{
    DatxSensorData d;
    for (const std::uint32_t s : seconds) {
        d.seconds.push_back(s);
        d.batteryValue.push_back(static_cast<std::uint16_t>(s % 1000));
    }
    const DateTime start(2021, 3, 1, 0, 0, 0);
    std::vector<std::uint32_t> picked;
    for (const BatteryProfilePoint& p : getFourHourlyBatteryProfile(d, start)) {
        picked.push_back(static_cast<std::uint32_t>(start.secondsUntil(p.time)));
        EXPECT_EQ(p.batteryValue, picked.back() % 1000);
    }
    return picked;
}

// The next mark is four hours after the previous mark, not after the picked record. In the second
// list 40320 s meets the mark at 14400, so the next is 28800 and 40321 s meets it at once; the one
// after is 43200, and 40322 s is not picked.
TEST(DatxSensorDataTest, BatteryProfileMarksGrowByFourHoursFromThePreviousMark)
{
    constexpr std::uint32_t S = 14'400;
    EXPECT_EQ(profileSeconds({0, S / 2, S, S + 100, 28 * S / 10}), (std::vector<std::uint32_t>{0, S, 28 * S / 10}));
    EXPECT_EQ(profileSeconds({0, 28 * S / 10, 28 * S / 10 + 1, 28 * S / 10 + 2}),
              (std::vector<std::uint32_t>{0, 28 * S / 10, 28 * S / 10 + 1}));
    EXPECT_TRUE(profileSeconds({}).empty());
}

}  // namespace
}  // namespace kiv
