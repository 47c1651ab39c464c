/*
 * Covers two exports that gather lines from several recordings into one file under a single title
 * row. The battery test replaces the sensor records with a known slope and checks which of them
 * are picked and how they are converted. The capacity test checks which recordings get a line and
 * how their folder is written.
 */
#include <gtest/gtest.h>

#include "core/exports/ExportBatteryProfiles_SF.h"
#include "core/exports/ExportCapacity_SF.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

class ExportBatteryAndCapacityTest : public testing::Test {
protected:
    // Ten hours of sensor records a minute apart, the battery falling one count every ten minutes.
    void tenHoursOfBattery(FileHandle h)
    {
        DatxSensorData& data = scene.manager.getParser(h).getSensorData();
        // Records already there are dropped, and the two vectors are then filled in step, one
        // battery value for each second count.
        data.seconds.clear();
        data.batteryValue.clear();
        for (std::uint32_t s = 0; s <= 36'000; s += 60) {
            data.seconds.push_back(s);
            // Integer division holds the count for ten minutes: 200 at the start, 200 - 14400 /
            // 600 = 176 after four hours, 152 after eight and 140 at the end. The next four-hour
            // point, at twelve, lies past the data, hence three rows a recording.
            data.batteryValue.push_back(static_cast<std::uint16_t>(200 - s / 600));
        }
    }

    test::ExportScene scene;
};

TEST_F(ExportBatteryAndCapacityTest, BatteryProfilesEveryFourHoursGatheredOverTheBatch)
{
    const FileHandle a = scene.addRecording("a");
    const FileHandle b = scene.addRecording("b");
    tenHoursOfBattery(a);
    tenHoursOfBattery(b);
    // Changes the serial cell alone: this recording's rows say NO_SERIAL and its battery figures
    // stay the same as those of the first.
    scene.manager.getParser(b).getHeader().serialKnown = false;
    scene.run(ExportBatteryProfiles_SF::kKey, a);
    scene.run(ExportBatteryProfiles_SF::kKey, b);
    EXPECT_EQ(scene.onlyOutput(), "sep=;\n"
                                  "Serial;Time(approx);Battery Raw;Battery (V)\n"
                                  "MK40000;2026-03-02 09:30:00;200;4.31965\n"
                                  "MK40000;2026-03-02 13:30:00;176;3.8013\n"
                                  "MK40000;2026-03-02 17:30:00;152;3.28294\n"
                                  "NO_SERIAL;2026-03-02 09:30:00;200;4.31965\n"
                                  "NO_SERIAL;2026-03-02 13:30:00;176;3.8013\n"
                                  "NO_SERIAL;2026-03-02 17:30:00;152;3.28294\n");
}

TEST_F(ExportBatteryAndCapacityTest, CapacityLinesOnlyForRecordingsWithTheRiseAndSitAnalysis)
{
    // The walking recordings hold no rise or sit: every figure is 0.
    const FileHandle top = scene.addRecording("top");
    const FileHandle inP01 = scene.addRecording("sub", "p01");
    const FileHandle without = scene.addRecording("without");
    const FileHandle again = scene.addRecording("again");
    for (FileHandle h : {top, inP01, again})
        scene.analyser(h).addPostAnalysis(ExportCapacity_SF::kRiseSitPostAnalysis);

    // The expected folder cells, "." and "p01", are relative to the recordings folder, so it has
    // to be the current path while the exports run.
    test::ScopedCurrentPath inRecordings(scene.recordings.path());
    // The recording without the analysis comes third on purpose: it must add no line, and the one
    // after it must still join the same file.
    for (FileHandle h : {top, inP01, without, again})
        scene.run(ExportCapacity_SF::kKey, h);
    EXPECT_EQ(scene.onlyOutput(),
              "sep=;\n"
              "Folder;Filename;Serial Number;File Code;Download Identifier;Num Rises;Rise LQ Time(s);"
              "Rise Median Time(s);Rise UQ Time(s);Num Sits;Sit LQ Time(s);Sit Median Time(s);Sit UQ Time(s)\n"
              ".;top.datx;MK40000;;;0;0;0;0;0;0;0;0\n"
              "p01;sub.datx;MK40000;;;0;0;0;0;0;0;0;0\n"
              ".;again.datx;MK40000;;;0;0;0;0;0;0;0;0\n");
}

}  // namespace
}  // namespace kiv
