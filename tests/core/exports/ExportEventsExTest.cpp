/*
 * Runs two event exports over one hand-made list of ranges and compares their lines as text. The
 * fixture lays the ranges, strides and posture seconds down before each test; a test then adds a
 * time-in-bed list or further ranges and runs the export. The extended export goes through the
 * scene and ends in a file, while the other exporter is called directly and writes to a string.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/exports/ExportEventsEx.h"
#include "core/exports/ExportEvents_ROQ8.h"
#include "tests/core/exports/EventScene.h"

namespace kiv {
namespace {

// SetUp leaves out the time-in-bed list on purpose, since its absence, its being empty and its
// holding a range are three different cases for the extended export.
class ExtendedEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = scene.addRecording("rec");
        scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
        test::setRawSamples(scene, h, 400);
        scene.add(h, 0, 89, RANGE_SEDENTARY);
        scene.add(h, 90, 99, RANGE_NON_WEAR);
        scene.add(h, 100, 199, RANGE_SEDENTARY);
        scene.add(h, 200, 349, RANGE_UPRIGHT);
        test::addStrides(scene, h, 350, 369, {350, 360});
        scene.add(h, 370, 379, RANGE_DATA_ERROR);
        scene.add(h, 380, 389, RANGE_SEATED_TRANSPORT);
        // The sitting must already be in the list, as its statistics are changed in place; a range
        // of another class would make the cast throw. Compressed and uncompressed seconds of one
        // key add up: 104 gives 6.0 + 1.5 = 7.5 s of back lying, and 200 gives 2.5 s upright. The
        // sitting at 100 gets no statistics, so its posture columns read 0.0.
        auto& sitting = dynamic_cast<KivRangeData_Sedentary&>(scene.analyser(h).mainRanges.range(0));
        sitting.orientationStats.compressedSeconds = {{104, 6.0}, {200, 2.5}};
        sitting.orientationStats.uncompressedSeconds = {{104, 1.5}};
    }
    // Marks samples first to last, both included, as the user's time in bed. The range has to be
    // added before it can be looked up by its first sample and flagged as user defined.
    void addTimeInBed(std::uint32_t first, std::uint32_t last)
    {
        KivRangeDataList_Fast& beds = scene.analyser(h).taggedRanges.getOrCreateRangeList(1);
        beds.addRange(first, last, RANGE_PRIMARY_LYING);
        dynamic_cast<KivRangeData_Sedentary&>(beds.range(beds.findRangeIndex(first))).userDefined = true;
    }
    test::ExportScene scene;
    FileHandle h = 0;
};

// A sitting wholly inside the user's time in bed is not waking, one straddling its end is; a
// stride is upright for its whole length; data errors have neither postures nor sums; data
// lines end in ";", the title line does not. Travelling has no posture statistics: its posture
// columns stay 0.
TEST_F(ExtendedEventsTest, WakingAndPostureColumns)
{
    addTimeInBed(100, 299);
    scene.run(ExportEventsEx::kKey, h);
    // Ranges count 10 samples per second, so the first lasts 9.0 s and scores 9 * 1.25 / 3600 =
    // 0.003125. Its X sum is 537, not the 6 per sample that later ranges show (60 for ten
    // samples), because the very first raw sample has no predecessor to differ from.
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Time;Time(approx);Data Count;Event Type;Duration (s);Waking Day;Cumulative Step Count;"
              "Activity Score (MET.h);AbsSumDiffX;AbsSumDiffY;AbsSumDiffZ;Time Upright (s);Time Upside Down (s);"
              "Time Back Lying (s);Time Front Lying (s);Time Left Lying (s);Time Right Lying (s)\n"
              "46083.3958333333;2026-03-02 09:30:00;0;0;9.0;1;0;0.0031250000000000002;537;0;179;"
              "2.5;0.0;7.5;0.0;0.0;0.0;\n"
              "46083.3959375000;2026-03-02 09:30:09;90;4;1.0;1;0;0;60;0;20;1.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3959490741;2026-03-02 09:30:10;100;0;10.0;0;0;0.003472222222222222;600;0;200;"
              "0.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3960648148;2026-03-02 09:30:20;200;1;15.0;1;0;0.0058333333333333336;900;0;300;"
              "15.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3962384259;2026-03-02 09:30:35;350;2;1.0;1;1;0.0011111111111111111;60;0;20;"
              "1.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3962500000;2026-03-02 09:30:36;360;2;1.0;1;2;0.0011111111111111111;60;0;20;"
              "1.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3962615741;2026-03-02 09:30:37;370;-1;1.0;1;2;0;0;0;0;0.0;0.0;0.0;0.0;0.0;0.0;\n"
              "46083.3962731482;2026-03-02 09:30:38;380;5;1.0;1;2;0.00034722222222222224;60;0;20;"
              "0.0;0.0;0.0;0.0;0.0;0.0;\n");
}

TEST_F(ExtendedEventsTest, WithoutTimeInBedListNoFile)
{
    // No test step has created list 1 here, so the export has nothing to tell waking from sleeping
    // by and makes no file.
    scene.run(ExportEventsEx::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

TEST_F(ExtendedEventsTest, EmptyTimeInBedListIsAllWaking)
{
    // Creating the list is enough to get a file, even with no range in it.
    scene.analyser(h).taggedRanges.getOrCreateRangeList(1);
    scene.run(ExportEventsEx::kKey, h);
    // The date picks out the data lines and passes over the separator and title lines.
    for (const std::string& line : test::splitLines(scene.onlyOutput()))
        if (line.find("2026-03-02") != std::string::npos) {
            EXPECT_NE(line.find(";1;"), std::string::npos) << line;
        }
}

// Cycling reads "5" and travelling "6"; no raw sums, the last column 0 and a ";" after it. The
// export is only for recordings of event records.
TEST_F(ExtendedEventsTest, Roq8EventsHaveTheirOwnCodes)
{
    // Without step entries the cycling range counts as one stride, taking the cumulative count
    // from 2 to 3.
    test::addStrides(scene, h, 400, 409, {}, RANGE_CYCLING);
    ExportEvents_ROQ8 exporter(ExportEvents_ROQ8::kKey);
    EXPECT_FALSE(exporter.canExport(scene.manager, h));
    // The exporter refuses this recording, so the rows are generated and written by direct calls.
    // Rows must be generated before they are written, and writing them adds no titles.
    exporter.generateRows(scene.manager, h);
    std::ostringstream out;
    exporter.separator = ';';
    exporter.writeRows(out);
    EXPECT_EQ(out.str(), "46083.3958333333;2026-03-02 09:30:00;0;0;9.0;0;0.0031250000000000002;0;\n"
                         "46083.3959375000;2026-03-02 09:30:09;90;4;1.0;0;0;0;\n"
                         "46083.3959490741;2026-03-02 09:30:10;100;0;10.0;0;0.003472222222222222;0;\n"
                         "46083.3960648148;2026-03-02 09:30:20;200;1;15.0;0;0.0058333333333333336;0;\n"
                         "46083.3962384259;2026-03-02 09:30:35;350;2;1.0;1;0.0011111111111111111;0;\n"
                         "46083.3962500000;2026-03-02 09:30:36;360;2;1.0;2;0.0011111111111111111;0;\n"
                         "46083.3962615741;2026-03-02 09:30:37;370;-1;1.0;2;0;0;\n"
                         "46083.3962731482;2026-03-02 09:30:38;380;6;1.0;2;0.00034722222222222224;0;\n"
                         "46083.3962962963;2026-03-02 09:30:40;400;5;1.0;3;0.0011111111111111111;0;\n");
}

}  // namespace
}  // namespace kiv
