// The full uncompressed export: every sample with its posture class and the sensor values in
// force, over chunks, ranges, sectors and sensor records written down here.

#include <gtest/gtest.h>

#include "core/exports/ExportDataMismatch.h"
#include "core/exports/ExportFullUncompressedData.h"
#include "tests/core/exports/RawExportScene.h"

namespace kiv {
namespace {

constexpr const char* kTitles = "Time(approx);Event Type;Accel X;Accel Y;Accel Z;Mag X;Mag Y;Mag Z;Barometer;"
                                "Temperature;Battery (V)";

// 100 samples at 20 per second: 60 stored one by one (x counting up), then a run of 40; three
// sectors of 40, 40 and 20 samples, one sensor record each; ranges at 10 per second, cycling
// to range sample 24 and sedentary from 25.
struct SmallRecording {
    SmallRecording()
    {
        std::vector<std::uint16_t> samples;
        for (std::uint16_t i = 0; i < 60; ++i)
            samples.insert(samples.end(), {i, 100, 200});
        scene.clearChunks();
        scene.addUncompressed(0, samples);
        scene.addCompressed(60, 7, 8, 9, 40);
        scene.setSectors({{{}, 0, 40}, {{}, 40, 40}, {{}, 80, 20}});
        scene.setSensorRecords({185, 190, 200});
        KivAnalyser& analyser = scene.analyser(scene.handle);
        analyser.mainRanges.clear();
        analyser.mainRanges.sampleFrequency = 10;
        scene.add(scene.handle, 0, 24, RANGE_CYCLING);
        scene.add(scene.handle, 25, 49, RANGE_SEDENTARY);
    }

    test::RawExportScene scene;
};

class FullUncompressed : public testing::Test {
protected:

    std::vector<std::string> rows()
    {
        auto lines = test::splitLines(scene.runFor(ExportFullUncompressedData::kKey));
        EXPECT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "sep=;");
        EXPECT_EQ(lines[1], kTitles);
        lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, std::ssize(lines)));
        return lines;
    }

    SmallRecording recording;
    test::RawExportScene& scene = recording.scene;
};

TEST_F(FullUncompressed, EverySampleButTheLastWithRangeAndSensorValues)
{
    const auto lines = rows();
    // The last range hands over at the last sample, which therefore gets no row.
    ASSERT_EQ(lines.size(), 99u);
    const std::pair<std::size_t, const char*> expected[] = {
        {0, "2026-03-02 09:30:00;-1;0;100;200;0;0;0;0.000;0.00;4.00"},
        // 29 / 20 = 1.45 s, 30 / 20 = 1.5 s rounded up.
        {29, "2026-03-02 09:30:01;-1;29;100;200;0;0;0;0.000;0.00;4.00"},
        {30, "2026-03-02 09:30:02;-1;30;100;200;0;0;0;0.000;0.00;4.00"},
        // Range sample 25 at 10 per second takes over at sample 50 at 20 per second.
        {49, "2026-03-02 09:30:02;-1;49;100;200;0;0;0;0.000;0.00;4.00"},
        {50, "2026-03-02 09:30:03;0;50;100;200;0;0;0;0.000;0.00;4.00"},
        {59, "2026-03-02 09:30:03;0;59;100;200;0;0;0;0.000;0.00;4.00"},
        {60, "2026-03-02 09:30:03;0;7;8;9;0;0;0;0.000;0.00;4.00"},
        // The second record takes over at the last sample of the second sector.
        {78, "2026-03-02 09:30:04;0;7;8;9;0;0;0;0.000;0.00;4.00"},
        {79, "2026-03-02 09:30:04;0;7;8;9;0;0;0;0.000;0.00;4.10"},
        {98, "2026-03-02 09:30:05;0;7;8;9;0;0;0;0.000;0.00;4.10"},
    };
    for (const auto& [row, text] : expected)
        EXPECT_EQ(lines[row], text) << row;
}

TEST_F(FullUncompressed, ExtendedRecordsGiveMagnetometerBarometerAndTemperature)
{
    scene.header().extendedPayload = true;
    DatxSensorData& data = scene.sensors();
    for (int n = 0; n < 3; ++n) {
        data.addMagnetometerSample(1, -2, 3 + n);
        data.addBarometerSample(1013, 128);
    }
    data.temperatureValue = {658, 658, 658};
    const auto lines = rows();
    ASSERT_EQ(lines.size(), 99u);
    EXPECT_EQ(lines[0], "2026-03-02 09:30:00;-1;0;100;200;1;-2;3;1013.500;20.00;4.00");
    EXPECT_EQ(lines[79], "2026-03-02 09:30:04;0;7;8;9;1;-2;4;1013.500;20.00;4.10");

    // Records without a temperature each: the column stays 0.
    data.temperatureValue.pop_back();
    for (const auto& file : scene.outputFiles())
        std::filesystem::remove(file);
    EXPECT_EQ(rows()[0], "2026-03-02 09:30:00;-1;0;100;200;1;-2;3;1013.500;0.00;4.00");
}

TEST_F(FullUncompressed, EventTypeTexts)
{
    const std::pair<KivRangeType, const char*> cases[] = {
        {RANGE_NON_WEAR, "4"},  {RANGE_SEDENTARY, "0"}, {RANGE_PRIMARY_LYING, "3.1"}, {RANGE_SECONDARY_LYING, "3.2"},
        {RANGE_UPRIGHT, "1"},   {RANGE_STEPPING, "2"},  {RANGE_CYCLING, "-1"},        {RANGE_SEATED_TRANSPORT, "-1"},
        {RANGE_HAPTIC, "-1"},   {RANGE_ENGAGEMENT, "-1"}, {RANGE_LYING_LEFT, "-1"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_STREQ(ExportFullUncompressedData::eventTypeText(type), text) << type;
}

TEST_F(FullUncompressed, AnEmptyListLeavesOnlyTheTitles)
{
    scene.analyser(scene.handle).mainRanges.clear();
    EXPECT_TRUE(rows().empty());
}

// Data the walk cannot follow fails the export before a file is made, where it would read
// past the end of a chunk, a sensor column or divide by a range list without frequency.
TEST(FullUncompressedData, DataThatDoesNotLineUpFailsTheExport)
{
    struct Case {
        const char* name;
        void (*breakIt)(test::RawExportScene&);
    };
    const Case cases[] = {
        {"chunk shorter than the distance to the next",
         [](test::RawExportScene& s) { s.section().chunkList.chunks[1]->startSample = 61; }},
        {"compressed chunk with fewer samples in its records than its count",
         [](test::RawExportScene& s) {
             dynamic_cast<AccelChunk_Compressed&>(*s.section().chunkList.chunks[1]).rawRecords[5] = 30;
         }},
        {"battery column short", [](test::RawExportScene& s) { s.sensors().batteryValue.pop_back(); }},
        {"extended records without magnetometer values",
         [](test::RawExportScene& s) { s.header().extendedPayload = true; }},
        {"ranges without frequency",
         [](test::RawExportScene& s) { s.analyser(s.handle).mainRanges.sampleFrequency = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallRecording fresh;
        c.breakIt(fresh.scene);
        EXPECT_THROW(fresh.scene.run(ExportFullUncompressedData::kKey, fresh.scene.handle), ExportDataMismatch);
        EXPECT_TRUE(fresh.scene.outputFiles().empty());
    }
}

}  // namespace
}  // namespace kiv
