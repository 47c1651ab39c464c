/*
 * Checks the daily validation export from two sides: what it writes for known day records, and
 * when it writes nothing. The first test overwrites a day record inside the validator and compares
 * the whole file with a golden copy. The second lets the manager process a recording of another
 * kind and expects no file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/exports/ExportDailyValidation_SF.h"
#include "tests/core/exports/ExportScene.h"
#include "tests/core/exports/golden.h"
#include "tests/core/validate/Kiv8Recordings.h"

namespace kiv {
namespace {

TEST(ExportDailyValidation_SF, WritesTheDayRecordsFacesInPostureOrder)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec", "p01");
    scene.setDays(h, {2026, 3, 2, 9, 30, 0}, {{}, {false, true, 0.75}});
    // Day 0 keeps every default: faces 6, alignment 100, zeros elsewhere.
    DayDataCharacteristics& day = scene.manager.getValidator(h).getAlgorithm().days[1];
    day.dominantSteppingFace = FACE_UPRIGHT;
    day.dominantSittingFace = FACE_BACK;
    day.totalStillTime = 5400;
    day.dataErrorTime = 1800;
    // Each face gets its own multiple and each array its own scale, so a value taken from the
    // wrong face or array changes the file. Face number 2, for instance, gets 7200 s of time and
    // 720 s of long still time.
    for (int face = FACE_UPRIGHT; face <= FACE_UPSIDE_DOWN; ++face) {
        day.timePerFace[face] = 3600.0 * face;
        day.longStillTimePerFace[face] = 360.0 * face;
        day.steppingEpochsPerFace[face] = 10u * face;
        day.adjacentToSteppingEpochsPerFace[face] = 100u * face;
        day.absSumDiffPerFace[face] = 1000u * face;
        day.steppingAbsSumDiffPerFace[face] = 10000u * face;
    }
    day.averageSteppingX = 130;
    day.averageSteppingY = 64;
    day.averageSteppingZ = 128;

    scene.run(ExportDailyValidation_SF::kKey, h);
    EXPECT_EQ(scene.onlyOutput(), test::golden("DailyValidation.csv"));
}

TEST(ExportDailyValidation_SF, OnlyAccelerometerRecordingsHaveLines)
{
    test::ExportScene scene;
    std::ofstream(scene.recordings.path() / "kiv8.datx", std::ios::binary) << test::twoPageKiv8File();
    const FileHandle h = scene.manager.addFile(scene.recordings.str() + "/", "kiv8", ".datx");
    scene.manager.startProcessing(h, "ANALYSIS_VALI", scene.manager.getDefaultParameters());
    scene.manager.waitForProcessing();
    // Without a day found here, the missing file below would prove nothing.
    ASSERT_GT(scene.manager.getValidator(h).getNumberOfDays(), 0);
    scene.run(ExportDailyValidation_SF::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

}  // namespace
}  // namespace kiv
