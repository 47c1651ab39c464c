#include <gtest/gtest.h>

#include "core/exports/ExportSedentaryBouts.h"
#include "core/exports/ExportSteppingBouts.h"
#include "core/exports/ExportUprightBouts.h"
#include "tests/core/exports/EventScene.h"

namespace kiv {
namespace {

class BoutExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = scene.addRecording("rec");
        scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
    }
    test::ExportScene scene;
    FileHandle h = 0;
};

// Sedentary, upright, stepping, upright, sedentary, stepping: bouts 0, 1, 1, 1, 0, 2, each row
// of bout 1 with the bout's 16 s; 8 entries in 10 s are 16 steps at 96 a minute.
TEST_F(BoutExportsTest, SteppingBoutsNumberTheRunsOfUprightRanges)
{
    scene.add(h, 0, 99, RANGE_SEDENTARY);
    scene.add(h, 100, 119, RANGE_UPRIGHT);
    test::addStrides(scene, h, 120, 219, {120, 132, 145, 157, 170, 182, 195, 207});
    scene.add(h, 220, 259, RANGE_UPRIGHT);
    scene.add(h, 260, 299, RANGE_SEDENTARY);
    test::addStrides(scene, h, 300, 314, {300, 307}, RANGE_CYCLING);
    scene.run(ExportSteppingBouts::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Time;Time(approx);Data Count;Event Type;Duration (s);Upright Bout Number;Upright Bout Duration (s);"
              "Num Steps;Cadence\n"
              "46083.3958333333;2026-03-02 09:30:00;0;0;10.0;0;0.0;0;0;\n"
              "46083.3959490741;2026-03-02 09:30:10;100;1;2.0;1;16.0;0;0;\n"
              "46083.3959722222;2026-03-02 09:30:12;120;2;10.0;1;16.0;16;96;\n"
              "46083.3960879630;2026-03-02 09:30:22;220;1;4.0;1;16.0;0;0;\n"
              "46083.3961342593;2026-03-02 09:30:26;260;0;4.0;0;0.0;0;0;\n"
              "46083.3961805556;2026-03-02 09:30:30;300;2.1;1.5;2;1.5;4;160;\n");
}

// One line per bout, coded "1" whatever it holds, and one per range between bouts.
TEST_F(BoutExportsTest, UprightBoutsTotalEachBout)
{
    scene.add(h, 0, 19, RANGE_UPRIGHT);
    test::addStrides(scene, h, 20, 69, {20, 30, 40});
    scene.add(h, 70, 79, RANGE_UPRIGHT);
    test::addStrides(scene, h, 80, 109, {80});
    scene.add(h, 110, 159, RANGE_NON_WEAR);
    test::addStrides(scene, h, 160, 179, {160, 170}, RANGE_CYCLING);
    scene.run(ExportUprightBouts::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Time;Time(approx);Data Count;Event Type;Duration (s);Upright Bout Number;Num Steps;"
              "Total Standing Duration (s);Total Stepping Duration (s);Max Stepping Duration (s);Num Stepping Bouts\n"
              "46083.3958333333;2026-03-02 09:30:00;0;1;11.0;1;8;3.0;8.0;5.0;2;\n"
              "46083.3959606482;2026-03-02 09:30:11;110;4;5.0;0;0;0.0;0.0;0.0;0;\n"
              "46083.3960185185;2026-03-02 09:30:16;160;1;2.0;2;4;0.0;2.0;2.0;1;\n");
}

// Five bins by bout length, edges included in the longer bin; travelling counts as sitting; a
// bout over midnight counts whole on the day it starts and not on the next.
TEST(SedentaryBouts, HoursPerDayByBoutLength)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 0, 0, 0}, {{}, {false}, {}});
    constexpr std::uint32_t hour = 36'000;
    scene.add(h, 0, 54'000 - 1, RANGE_SEDENTARY);                        // 1.5 h
    scene.add(h, 2 * hour, 2 * hour + 18'000 - 1, RANGE_SEATED_TRANSPORT);  // 0.5 h
    scene.add(h, 4 * hour, 8 * hour - 1, RANGE_SEDENTARY);                // 4 h
    scene.add(h, 9 * hour, 9 * hour + 99, RANGE_UPRIGHT);
    scene.add(h, 23 * hour, 25 * hour - 1, RANGE_SEDENTARY);              // 2 h over midnight
    scene.add(h, 26 * hour, 26 * hour + 599, RANGE_SEDENTARY);            // one minute
    scene.run(ExportSedentaryBouts::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Date;Valid Day;<0.5h bouts (h);0.5-1h bouts (h);1-2h bouts (h);2-4h bouts (h);>4h bouts (h)\n"
              "2026-03-02;1;0.00;0.50;1.50;2.00;4.00;\n"
              "2026-03-03;0;0.02;0.00;0.00;0.00;0.00;\n"
              "2026-03-04;1;0.00;0.00;0.00;0.00;0.00;\n");
}

TEST(SedentaryBouts, NoCountedDaysNoFile)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 0, 0, 0}, {{}, {}}, 2);
    scene.add(h, 0, 99, RANGE_SEDENTARY);
    scene.run(ExportSedentaryBouts::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

}  // namespace
}  // namespace kiv
