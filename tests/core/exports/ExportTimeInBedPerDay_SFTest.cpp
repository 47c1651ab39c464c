#include <gtest/gtest.h>

#include "core/exports/ExportTimeInBedPerDay_SF.h"
#include "tests/core/exports/ExportScene.h"
#include "tests/core/exports/golden.h"

namespace kiv {
namespace {

TibDay night(bool partial, bool userDefined, std::uint32_t first = 0, std::uint32_t last = 0)
{
    TibDay day;
    day.partialDay = partial;
    day.userDefined = userDefined;
    day.userFirst = first;
    day.userLast = last;
    return day;
}

// A partial first night gives no line and the waking dates start from the first counted day; a
// night without a time in bed ends in five "N/A" cells; clock times zero-fill only the minute;
// ten seconds in bed read 0.00 hours.
TEST(ExportTimeInBedPerDay_SF, OneLinePerWholeNight)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec", "p01");
    scene.setDays(h, {2026, 3, 2, 12, 0, 0}, {{}, {true}, {false}, {true}}, 1);
    // From noon: 22:05:03 is 36303 s in, 07:00:00 the next day 68400 s.
    scene.analyser(h).timeInBed.days = {night(true, false), night(false, true, 363030, 684009), night(false, false),
                                        night(false, true, 0, 99)};
    test::ScopedCurrentPath inRecordings(scene.recordings.path());
    scene.run(ExportTimeInBedPerDay_SF::kKey, h);
    EXPECT_EQ(scene.onlyOutput(), test::golden("DailyTimeInBed.csv"));
}

TEST(ExportTimeInBedPerDay_SF, NightsBeyondTheValidationDaysAreNotValid)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.setDays(h, {2026, 3, 2, 12, 0, 0}, {{true}});
    scene.analyser(h).timeInBed.days = {night(false, false), night(false, false)};
    scene.run(ExportTimeInBedPerDay_SF::kKey, h);
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find(";Sun/Mon;1;N/A;"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(";Mon/Tue;0;N/A;"), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace kiv
