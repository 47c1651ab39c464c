// The battery, temperature and magnetometer/barometer exports of the sensor records.

#include <gtest/gtest.h>

#include "core/exports/ExportBattery.h"
#include "core/exports/ExportDataMismatch.h"
#include "core/exports/ExportMagBar.h"
#include "core/exports/ExportTemperature.h"
#include "tests/core/exports/RawExportScene.h"

namespace kiv {
namespace {

// The second record is 3600 s after 23:30 on 31 January, so its time has to carry into the next
// day and the next month.
TEST(SensorExports, BatteryVoltsAndRecordTimesAcrossMidnight)
{
    test::RawExportScene scene;
    scene.header().startDateTime = {2020, 1, 31, 23, 30, 0};
    scene.setSensorRecords({185, 200});
    // Replaces the one-minute spacing that setSensorRecords wrote, so it must come after that
    // call.
    scene.sensors().seconds = {0, 3600};
    // The volts are proportional to the raw value, about 0.0216 V a count: 185 gives 3.99568 and
    // 200 gives 4.31965.
    EXPECT_EQ(scene.runFor(ExportBattery::kKey), "sep=;\nTime(approx);Led flashes;Battery Raw;Battery (V)\n"
                                                  "2020-01-31 23:30:00;100;185;3.99568\n"
                                                  "2020-02-01 00:30:00;101;200;4.31965\n");
}

TEST(SensorExports, TemperatureRawAndConverted)
{
    test::RawExportScene scene;
    // Type 4, code 16 and firmware 626 are a combination that canExport accepts; one firmware
    // number lower and the export would be refused.
    scene.header().deviceType = 4;
    scene.header().deviceCode = 16;
    scene.header().firmwareVersion = 626;
    scene.setSensorRecords({185, 185});
    scene.sensors().temperatureValue = {658, 300};
    // Both rows lie on the line (raw - 350) / 15.4: 308 / 15.4 = 20 and -50 / 15.4 = -3.24675.
    EXPECT_EQ(scene.runFor(ExportTemperature::kKey),
              "sep=;\nTime(approx);Led flashes;Raw temperature;Calculated temperature\n"
              "2026-03-02 09:30:00;100;658;20\n"
              "2026-03-02 09:31:00;101;300;-3.24675\n");
}

TEST(SensorExports, TemperatureOnlyForFirmwareThatStoresIt)
{
    struct Case {
        int type, code, firmware;
        bool accepted;
    };
    // The first six cases sit on either side of a firmware limit that depends on the device: 626
    // and 646 for two codes of type 4, and 946 for type 9. The last two show that a high firmware
    // number does not help a device of another code or type.
    const Case cases[] = {
        {4, 16, 625, false}, {4, 16, 626, true}, {4, 17, 645, false}, {4, 17, 646, true},
        {9, 0, 945, false},  {9, 0, 946, true},  {4, 2, 9999, false}, {8, 16, 9999, false},
    };
    test::RawExportScene scene;
    // One export object and one recording serve all cases, so canExport has to read the header
    // afresh at each call.
    ExportTemperature temperature(ExportTemperature::kKey);
    for (const Case& c : cases) {
        scene.header().deviceType = c.type;
        scene.header().deviceCode = c.code;
        scene.header().firmwareVersion = c.firmware;
        EXPECT_EQ(temperature.canExport(scene.manager, scene.handle), c.accepted)
            << c.type << " " << c.code << " " << c.firmware;
    }
}

TEST(SensorExports, MagnetometerAndCombinedBarometer)
{
    test::RawExportScene scene;
    scene.header().deviceType = 9;
    scene.setSensorRecords({185});
    scene.sensors().addMagnetometerSample(-12, 34, -56);
    // The fraction counts in 256ths: 1013 + 128 / 256 = 1013.5 in the combined column.
    scene.sensors().addBarometerSample(1013, 128);
    EXPECT_EQ(scene.runFor(ExportMagBar::kKey),
              "sep=;\nTime(approx);Led flashes;Mag X;Mag Y;Mag Z;Barometer Value;Barometer Fraction;"
              "Barometer Combined\n"
              "2026-03-02 09:30:00;100;-12;34;-56;1013;128;1013.5\n");
}

TEST(SensorExports, NoFileWithoutRecordsOrWhenTheRecordsCarryNoSuchValue)
{
    test::RawExportScene scene;
    scene.header().deviceType = 9;
    // Type 9 with firmware 1000 is above the limit of 946, so the temperature export is not turned
    // away for its firmware and the missing values alone decide.
    scene.header().firmwareVersion = 1000;
    scene.setSensorRecords({});
    for (const char* key : {ExportBattery::kKey, ExportTemperature::kKey, ExportMagBar::kKey})
        scene.run(key, scene.handle);
    // Records without temperature, magnetometer or barometer values: the battery alone.
    scene.setSensorRecords({185});
    // Battery is left out here because the record now has a battery value and that export would
    // write a file.
    for (const char* key : {ExportTemperature::kKey, ExportMagBar::kKey})
        scene.run(key, scene.handle);
    // One check at the end covers both loops, as a file from either would still be listed.
    EXPECT_TRUE(scene.outputFiles().empty());
}

// A column shorter than the records would be read past its end: the export fails by name
// and leaves no file.
TEST(SensorExports, AColumnShorterThanTheRecordsFailsTheExport)
{
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    struct Case {
        const char* key;
        void (*shorten)(DatxSensorData&);
    };
    // The last case empties the magnetometer column while the barometer keeps its two values. That
    // is a mismatch and throws, unlike records with neither sensor, which are skipped quietly.
    const Case cases[] = {
        {ExportBattery::kKey, [](DatxSensorData& d) { d.batteryValue.pop_back(); }},
        {ExportTemperature::kKey, [](DatxSensorData& d) { d.temperatureValue.pop_back(); }},
        {ExportMagBar::kKey, [](DatxSensorData& d) { d.magnetometer.pop_back(); }},
        {ExportMagBar::kKey, [](DatxSensorData& d) { d.barometerFraction.pop_back(); }},
        {ExportMagBar::kKey, [](DatxSensorData& d) { d.magnetometer.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::RawExportScene scene;
        scene.header().deviceType = 9;
        scene.header().firmwareVersion = 1000;
        scene.setSensorRecords({185, 186});
        // Each column is first filled to two entries, one per record, so that the single column
        // shortened afterwards is the only cause of the failure.
        for (int n = 0; n < 2; ++n) {
            scene.sensors().addMagnetometerSample(1, 2, 3);
            scene.sensors().addBarometerSample(1000, 0);
        }
        scene.sensors().temperatureValue = {400, 401};
        c.shorten(scene.sensors());
        EXPECT_THROW(scene.run(c.key, scene.handle), ExportDataMismatch);
        EXPECT_TRUE(scene.outputFiles().empty());
    }
}

}  // namespace
}  // namespace kiv
