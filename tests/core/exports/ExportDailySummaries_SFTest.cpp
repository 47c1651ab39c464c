#include <gtest/gtest.h>

#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "tests/core/exports/ExportScene.h"
#include "tests/core/exports/golden.h"

namespace kiv {
namespace {

using test::kSamplesPerDay;

class ExportDailySummaries_SFTest : public testing::Test {
protected:
    // Three calendar days, the first too short to count; day 1 valid with sitting bouts either
    // side of half an hour and two short walks, day 2 not valid with a walk of ten steps and a
    // long sit.
    FileHandle threeDayRecording()
    {
        const FileHandle h = scene.addRecording("rec", "p01");
        scene.setDays(h, {2026, 3, 2, 23, 59, 45}, {{}, {true, false, 0.875}, {false, true, 0.5}}, 1);
        const std::uint32_t d1 = kSamplesPerDay;
        scene.add(h, d1, d1 + 18000, RANGE_SEDENTARY);
        scene.add(h, d1 + 18001, d1 + 19000, RANGE_UPRIGHT);
        scene.addStepping(h, d1 + 19001, d1 + 19096, 16);
        scene.add(h, d1 + 19097, d1 + 37096, RANGE_SEDENTARY);
        scene.addStepping(h, d1 + 37097, d1 + 37696, 10);
        scene.add(h, d1 + 37697, 2 * kSamplesPerDay - 1, RANGE_NON_WEAR);
        scene.addTransition(h, d1 + 18001, RANGE_SEDENTARY_TO_UPRIGHT);
        scene.addTransition(h, d1 + 19097, RANGE_UPRIGHT_TO_SEDENTARY);
        const std::uint32_t d2 = 2 * kSamplesPerDay;
        scene.addStepping(h, d2, d2 + 49, 10);
        scene.add(h, d2 + 50, d2 + kSamplesPerDay - 1, RANGE_SEDENTARY);
        return h;
    }

    test::ExportScene scene;
};

// The walks of 12 steps in 9.6 s (cadence 75, not long) and of 120 steps in exactly 60 s (band 1,
// not long), the sits of 30 minutes and one sample (a bout) and of exactly 30 minutes (none), and
// the ten-step walk that enters no cadence band all show in the two lines.
TEST_F(ExportDailySummaries_SFTest, CountedDaysAreWrittenFromTheSecondCalendarDay)
{
    const FileHandle h = threeDayRecording();
    test::ScopedCurrentPath inRecordings(scene.recordings.path());
    scene.run(ExportDailySummaries_SF::kKey, h);
    EXPECT_EQ(scene.onlyOutput(), test::golden("DailySummaries.csv"));
}

TEST_F(ExportDailySummaries_SFTest, TheAverageTakesTheValidDaysOnly)
{
    const FileHandle h = threeDayRecording();
    test::ScopedCurrentPath inRecordings(scene.recordings.path());
    scene.run(ExportAverageSummaries_SF::kKey, h);
    EXPECT_EQ(scene.onlyOutput(), test::golden("AverageValidDaySummaries.csv"));
}

TEST_F(ExportDailySummaries_SFTest, DataLinesHoldOneCellMoreThanTheTitles)
{
    // The date cell after the weekday has no title: readers of these files count on it.
    const FileHandle h = threeDayRecording();
    scene.run(ExportDailySummaries_SF::kKey, h);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 4u);
    const auto cells = [](const std::string& line) { return std::count(line.begin(), line.end(), ';') + 1; };
    EXPECT_EQ(cells(lines[1]), 47);
    EXPECT_EQ(cells(lines[2]), 48);
    EXPECT_EQ(cells(lines[3]), 48);
}

TEST_F(ExportDailySummaries_SFTest, ARecordingWithoutDayRecordsGivesNoDailyLineButAnAverageOfZeros)
{
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {});
    scene.run(ExportDailySummaries_SF::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());

    scene.run(ExportAverageSummaries_SF::kKey, h);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find(";rec.datx;MK40000;;;0;0;0;0;0;0;0;0;0;0;N/A;0;N/A;N/A;N/A;N/A;0;0;0;"), std::string::npos)
        << lines[2];
}

TEST_F(ExportDailySummaries_SFTest, MeansOfCountsAreWholeAndWeekendsAreCountedApart)
{
    // Saturday, Sunday, Monday (valid) and Tuesday (not valid), with 100, 102, 102 and 500 steps
    // and 10, 20, 20 and 500 seconds of standing.
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 7, 0, 0, 0}, {{true, true}, {}, {}, {false}});
    const std::uint32_t strides[] = {50, 51, 51, 250};
    const std::uint32_t standing[] = {100, 200, 200, 5000};
    for (std::uint32_t d = 0; d < 4; ++d) {
        const std::uint32_t first = d * kSamplesPerDay;
        scene.addStepping(h, first, first + strides[d] * 10 - 1, 10);
        scene.add(h, first + strides[d] * 10, first + strides[d] * 10 + standing[d] - 1, RANGE_UPRIGHT);
    }
    scene.run(ExportAverageSummaries_SF::kKey, h);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 3u);
    // Valid, week and weekend days, inverted days, alignment, steps, cycling steps, upright and
    // standing minutes.
    const std::string& line = lines[2];
    EXPECT_NE(line.find(";rec.datx;MK40000;;;3;1;2;1;100;101;0;"), std::string::npos) << line;
    // (50.6667 s stepping + 16.6667 s standing) / 60 and 16.6667 s / 60.
    EXPECT_NE(line.find(";101;0;1.12222;0.277778;"), std::string::npos) << line;
}

}  // namespace
}  // namespace kiv
