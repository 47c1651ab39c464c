#include <gtest/gtest.h>

#include "core/exports/Export15sEpochs.h"
#include "core/exports/ExportCustomEpochs.h"
#include "tests/core/exports/EventScene.h"

namespace kiv {
namespace {

// From 10:00:07 the first 15-second epoch lasts 8 s (samples 0 to 79) and the next one is
// whole. 7.5 s of sitting and 0.5 s of standing round to 8 and 1; the stepping epoch counts
// two steps an entry and its stepping time as upright time too.
class EpochExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = scene.addRecording("rec");
        scene.setDays(h, {2026, 3, 2, 10, 0, 7}, {{}});
        test::setRawSamples(scene, h, 230);
        scene.add(h, 0, 74, RANGE_SEDENTARY);
        scene.add(h, 75, 79, RANGE_UPRIGHT);
        scene.addStepping(h, 80, 229, 10);
        scene.addTransition(h, 75, RANGE_SEDENTARY_TO_UPRIGHT);
    }
    void runCustom(std::int64_t seconds)
    {
        auto exporter = createFromRegistry(getExportRegistry(), ExportCustomEpochs::kKey);
        exporter->run(scene.manager, h, scene.output.path().wstring(), {2026, 3, 9, 8, 5, 7}, "T1",
                      {{"OTHER", 7}, {ExportCustomEpochs::kEpochSecondsKey, seconds}});
    }
    test::ExportScene scene;
    FileHandle h = 0;
};

TEST_F(EpochExportsTest, FifteenSecondEpochsAlignToTheClock)
{
    scene.run(Export15sEpochs::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              "time,StepCount,Activity Score (MET.s),Sedentary Time (s),Upright Time (s),Stepping Time (s),"
              "Sedentary to Upright Movements,Upright to Sedentary Movements,"
              "Sum(abs(dChannel1)),Sum(abs(dChannel2)),Sum(abs(dChannel3))\n"
              "46083.4167476852,0,10.075000000000,8,1,0,1,0,477,0,159\n"
              "46083.4168402778,30,60.000000000000,0,15,15,0,0,900,0,300\n");
}

// A minute from 10:00:07: the first epoch lasts 53 s, up to 10:01:00 (sample 529), the last
// one ends with the ranges (past the raw samples, whose sums are then 0). Seconds keep two
// decimals.
TEST_F(EpochExportsTest, CustomEpochsAlignToTheTimeOfDay)
{
    scene.add(h, 230, 699, RANGE_SEDENTARY);
    runCustom(60);
    const auto files = scene.outputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().filename(), "rec-VALI-T1-Epochs1m.csv");
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Time;Time(approx);StepCount;Activity Score (MET.s);Sedentary Time (s);Upright Time (s);"
              "Stepping Time (s);Data Errors (s);Sedentary to Upright Movements;Upright to Sedentary Movements;"
              "Sum(abs(dChannel1));Sum(abs(dChannel2));Sum(abs(dChannel3))\n"
              "46083.4167476852;2026-03-02 10:00:07;30;107.575000000000;37.50;15.50;15.00;0.00;1;0;1377;0;459\n"
              "46083.4173611111;2026-03-02 10:01:00;0;21.250000000000;17.00;0.00;0.00;0.00;0;0;0;0;0\n");
}

// The file tag names the epoch in its largest whole unit; an epoch of no seconds, which would
// never advance, is refused and the length stays 15 s.
TEST_F(EpochExportsTest, EpochLengthNamesTheFile)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {15, "Epochs15s"}, {60, "Epochs1m"},   {90, "Epochs90s"},
        {7200, "Epochs2h"}, {0, "Epochs15s"}, {-60, "Epochs15s"}};
    for (const auto& [seconds, tag] : cases) {
        ExportCustomEpochs exporter(ExportCustomEpochs::kKey);
        exporter.configure({{ExportCustomEpochs::kEpochSecondsKey, seconds}});
        EXPECT_EQ(exporter.fileTag, tag) << seconds;
    }
    runCustom(0);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 36), "46083.4168402778;2026-03-02 10:00:15");
}

TEST_F(EpochExportsTest, NoRangesNoFile)
{
    scene.analyser(h).mainRanges.clear();
    scene.run(Export15sEpochs::kKey, h);
    runCustom(60);
    EXPECT_TRUE(scene.outputFiles().empty());
}

}  // namespace
}  // namespace kiv
