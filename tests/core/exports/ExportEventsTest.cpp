#include <gtest/gtest.h>

#include "core/exports/ExportEvents.h"
#include "tests/core/exports/EventScene.h"

namespace kiv {
namespace {

// Strides of 1.2, 1.3 and 1.6 s from entries at 100, 112 and 125 with the range ending at 140;
// the step count runs on across ranges; a one-sample range lasts 0.1 s; non-wear, upside down
// and data errors score nothing, the last two read "-1", and data errors have no AbsSumDiff; a
// cycling range without entries is one stride over the whole range.
TEST(ExportEvents, OneLinePerRangeAndPerStride)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
    test::setRawSamples(scene, h, 300);
    scene.add(h, 0, 99, RANGE_SEDENTARY);
    test::addStrides(scene, h, 100, 140, {100, 112, 125});
    scene.add(h, 141, 141, RANGE_UPRIGHT);
    scene.add(h, 142, 199, RANGE_NON_WEAR);
    scene.add(h, 200, 209, RANGE_UPSIDE_DOWN);
    scene.add(h, 210, 219, RANGE_DATA_ERROR);
    test::addStrides(scene, h, 220, 239, {}, RANGE_CYCLING);
    scene.run(ExportEvents::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              R"x("Time","DataCount (samples)","Interval (s)","ActivityCode (0=sedentary, 1=standing, 2=stepping)",)x"
              R"x("CumulativeStepCount","Activity Score (MET.h)","Sum(Abs(DiffX)","Sum(Abs(DiffY)","Sum(Abs(DiffZ)")x"
              "\n"
              "46083.3958333333,0,10.0,0,0,0.003472222222222222,597,0,199\n"
              "46083.3959490741,100,1.2,2,1,0.0011888888888888889,72,0,24\n"
              "46083.3959629630,112,1.3,2,2,0.0012277777777777779,78,0,26\n"
              "46083.3959780093,125,1.6,2,3,0.0013444444444444445,96,0,32\n"
              "46083.3959965278,141,0.1,1,3,3.8888888888888884e-05,6,0,2\n"
              "46083.3959976852,142,5.8,4,3,0,348,0,116\n"
              "46083.3960648148,200,1.0,-1,3,0,60,0,20\n"
              "46083.3960763889,210,1.0,-1,3,0,0,0,0\n"
              "46083.3960879630,220,2.0,2.1,4,0.0015,120,0,40\n");
}

TEST(ExportEvents, NoRangesNoFile)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
    scene.run(ExportEvents::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

// A recording without raw samples has no AbsSumDiff to take, and no last sample to count back
// from: its spans stay empty instead of wrapping round to the end of the address space.
TEST(ExportEvents, EmptySectionGivesZeroSums)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
    test::setRawSamples(scene, h, 0);
    scene.add(h, 0, 9, RANGE_SEDENTARY);
    scene.run(ExportEvents::kKey, h);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "46083.3958333333,0,1.0,0,0,0.00034722222222222224,0,0,0");
}

// A logger of code 6 keeps its haptic and engagement events apart: each follows the range it
// falls in, with no length and no score, and the titles name them.
TEST(ExportEvents, DeviceEventsFollowTheirRange)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}});
    DatxFileParser& parser = scene.manager.getParser(h);
    parser.getHeader().deviceCode = 6;
    parser.createDataSection();
    scene.add(h, 0, 99, RANGE_SEDENTARY);
    scene.add(h, 100, 109, RANGE_UPRIGHT);
    ASSERT_TRUE(scene.analyser(h).eventRanges.addRange(50, 50, RANGE_HAPTIC));
    ASSERT_TRUE(scene.analyser(h).eventRanges.addRange(105, 105, RANGE_ENGAGEMENT));
    scene.run(ExportEvents::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              R"x("Time","DataCount (samples)","Interval (s)",)x"
              R"x("ActivityCode (0=sedentary 1=standing 2=stepping 4=non-wear 100=haptic 101=engagement)",)x"
              R"x("CumulativeStepCount","Activity Score (MET.h)","Sum(Abs(DiffX)","Sum(Abs(DiffY)","Sum(Abs(DiffZ)")x"
              "\n"
              "46083.3958333333,0,10.0,0,0,0.003472222222222222,0,0,0\n"
              "46083.3958912037,50,0.0,100,0,0,0,0,0\n"
              "46083.3959490741,100,1.0,1,0,0.00038888888888888887,0,0,0\n"
              "46083.3959548611,105,0.0,101,0,0,0,0,0\n");
}

}  // namespace
}  // namespace kiv
