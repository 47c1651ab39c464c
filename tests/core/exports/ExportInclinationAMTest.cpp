// The 15-second inclination epochs along the recording's hours, and how their cells are written.

#include <gtest/gtest.h>

#include <sstream>

#include "core/analysis/KivRangeType.h"
#include "core/analysis/SampleRange.h"
#include "core/exports/ExportInclinationAM.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

TEST(ExportInclinationAM, EpochsEndOnTheHourAndAShortHourStartsWithTheOddOne)
{
    test::ExportScene scene;
    // An exact start on the hour gives one full hour of standing, then 100 s of sitting in the
    // next, so both the hour boundary and the posture change fall at 10:00:00.
    test::ScriptedRecording(emulator::LoggerFamily::MK4)
        .rate(20)
        .startingAt({2026, 3, 2, 9, 0, 0})
        .standing(3600)
        .sitting(100)
        .write(scene.recordings.str() + "/", "rec");
    const FileHandle handle = scene.manager.addFile(scene.recordings.str() + "/", "rec", ".datx");
    scene.manager.startProcessing(handle, "ANALYSIS_VALI", scene.manager.getDefaultParameters());
    scene.manager.waitForProcessing();
    scene.run(ExportInclinationAM::kKey, handle);

    const auto lines = test::splitLines(scene.onlyOutput());
    // Two heading lines, 3600 / 15 = 240 epochs for the full hour, and 7 for the 100 s: 6 * 15 +
    // 10.
    ASSERT_EQ(lines.size(), 2u + 240u + 7u);
    EXPECT_EQ(lines[0], "sep=;");
    EXPECT_EQ(lines[1], "Time(approx);Dice Face (1=up 2=back 3=right 4=left 5=front 6=down);"
                        "Average Pitch (degrees);Average Roll (degrees);Average X;Average Y;Average Z;"
                        "Acceleration Volume");
    // Searching backwards from position 0 matches only at the start of the line, so time and dice
    // face are checked and the averages after them are left open.
    EXPECT_EQ(lines[2].rfind("2026-03-02 09:00:00;1;", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("2026-03-02 09:00:15;1;", 0), 0u) << lines[3];
    EXPECT_EQ(lines[241].rfind("2026-03-02 09:59:45;1;", 0), 0u) << lines[241];
    // The last hour holds 100 s: an epoch of 10 s, then six of 15 s.
    EXPECT_EQ(lines[242].rfind("2026-03-02 10:00:00;2;", 0), 0u) << lines[242];
    // The short epoch comes first, so the next starts 10 s into the hour and the last, five epochs
    // on, at 10 + 5 * 15 = 85 s.
    EXPECT_EQ(lines[243].rfind("2026-03-02 10:00:10;2;", 0), 0u) << lines[243];
    EXPECT_EQ(lines[248].rfind("2026-03-02 10:01:25;2;", 0), 0u) << lines[248];
}

TEST(ExportInclinationAM, AnHourPastTheSamplesFailsBeforeAFileIsMade)
{
    test::ExportScene scene;
    const FileHandle handle = scene.addRecording("rec");
    auto& section = dynamic_cast<DatxDataSection_Accelerometer&>(scene.manager.getParser(handle).getDataSection());
    // Chunks and total are cleared together so that the list agrees with itself: the failure comes
    // from asking for a sample that is not there.
    section.chunkList.chunks.clear();
    section.chunkList.totalSamples = 0;
    EXPECT_THROW(scene.run(ExportInclinationAM::kKey, handle), SampleRange::InvalidSampleNumber);
    EXPECT_TRUE(scene.outputFiles().empty());
}

TEST(ExportInclinationAM, DiceFacesAndTheRollOfSteepPitches)
{
    ExportInclinationAM exporter(ExportInclinationAM::kKey);
    exporter.separator = ';';
    const DateTime t{2026, 3, 2, 9, 0, 0};
    // Rows are put in by hand, so only the writing is tested. Roll is left blank for steep pitches
    // in either direction, judged before rounding: -64.5 keeps its roll although it prints as -65,
    // while -65.0 loses it. Halves round away from zero, so -12.5 becomes -13 and 0.5 becomes 1.
    exporter.rows = {
        {t, RANGE_UPRIGHT, 70.0, 12.4, 1, 2, 3, 0},
        {t, RANGE_LYING_BACK, -64.5, -12.5, 1, 2, 3, 9},
        {t, RANGE_LYING_RIGHT, -65.0, 40.0, 1, 2, 3, 9},
        {t, RANGE_LYING_LEFT, 0.4, 0.5, 1, 2, 3, 9},
        {t, RANGE_LYING_FRONT, 10.0, 179.6, 1, 2, 3, 9},
        {t, RANGE_UPSIDE_DOWN, -80.0, 0.0, 1, 2, 3, 9},
    };
    std::ostringstream out;
    exporter.writeRows(out);
    EXPECT_EQ(out.str(), "2026-03-02 09:00:00;1;70;;1;2;3;0\n"
                         "2026-03-02 09:00:00;2;-65;-13;1;2;3;9\n"
                         "2026-03-02 09:00:00;3;-65;;1;2;3;9\n"
                         "2026-03-02 09:00:00;4;0;1;1;2;3;9\n"
                         "2026-03-02 09:00:00;5;10;180;1;2;3;9\n"
                         "2026-03-02 09:00:00;6;-80;;1;2;3;9\n");
}

}  // namespace
}  // namespace kiv
