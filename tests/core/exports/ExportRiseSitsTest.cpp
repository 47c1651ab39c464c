#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/RiseTransitionV2.h"
#include "core/analysis/SitTransitionV2.h"
#include "core/exports/ExportRiseSits.h"
#include "core/ui/BatchProcessor.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

template <typename Transition>
std::unique_ptr<TransitionV2> transition(const DateTime& time, float seconds, std::vector<std::int32_t> window)
{
    auto made = std::make_unique<Transition>();
    made->time = time;
    made->transitionTime = seconds;
    made->windowValues = std::move(window);
    return made;
}

// In sample order; 0.1 s is not longer than 0.1 s. The window titles count from the middle
// value; a row without a window ends in the separator after its transition time.
TEST(ExportRiseSits, OneLinePerTransitionLongerThanATenth)
{
    std::map<std::uint32_t, std::unique_ptr<TransitionV2>> transitions;
    transitions[900] = transition<SitTransitionV2>({2021, 5, 6, 7, 30, 0}, 0.75f, {});
    transitions[100] = transition<RiseTransitionV2>({2021, 5, 6, 7, 8, 9}, 1.25f, {10, 20, 30, 40, 50});
    transitions[500] = transition<RiseTransitionV2>({2021, 5, 6, 7, 20, 0}, 0.1f, {1, 2, 3, 4, 5});
    test::TempFolder output;
    ExportRiseSits exporter(ExportRiseSits::kKey);
    exporter.addRows(transitions);
    exporter.writeFile(output.path().wstring(), "rec", "STAC", "T1");
    EXPECT_EQ(test::readFile(output.path() / "rec-STAC-T1-RiseSitData.csv"),
              "sep=;\n"
              "Time;Type (0 rise, 1 sit);Transition Time(s);T-2;T-1;T0;T+1;T+2\n"
              "2021-05-06 07:08:09;0;1.25;10;20;30;40;50\n"
              "2021-05-06 07:30:00;1;0.75;\n");
}

TEST(ExportRiseSits, EvenWindowsAndNone)
{
    std::map<std::uint32_t, std::unique_ptr<TransitionV2>> even;
    even[1] = transition<RiseTransitionV2>({2021, 5, 6, 7, 8, 9}, 2.0f, {1, 2, 3, 4});
    test::TempFolder output;
    ExportRiseSits exporter(ExportRiseSits::kKey);
    exporter.addRows(even);
    exporter.writeFile(output.path().wstring(), "rec", "STAC", "T1");
    EXPECT_EQ(test::splitLines(test::readFile(output.path() / "rec-STAC-T1-RiseSitData.csv")).at(1),
              "Time;Type (0 rise, 1 sit);Transition Time(s);T-2;T-1;T0;T+1");

    ExportRiseSits empty(ExportRiseSits::kKey);
    empty.writeFile(output.path().wstring(), "other", "STAC", "T1");
    EXPECT_EQ(test::filesIn(output.path()).size(), 1u);
}

// Without the post-analysis there is nothing to export; with it but no transition long enough,
// no file either.
TEST(ExportRiseSits, NeedsThePostAnalysis)
{
    test::ExportScene scene;
    const FileHandle h = scene.addRecording("rec");
    scene.run(ExportRiseSits::kKey, h);
    scene.analyser(h).addPostAnalysis(RiseSitTimesV2::kKey);
    scene.run(ExportRiseSits::kKey, h);
    EXPECT_TRUE(scene.outputFiles().empty());
}

// Sitting, two rises and a sit between them, through a batch as a user runs it: the
// transitions are found on the analysed recording and each is written with how long the thigh
// took between the seated and the upright pitch, and its six seconds either side.
TEST(ExportRiseSits, ABatchWritesTheRecordingsRisesAndSits)
{
    using Posture = test::ScriptedRecording::Posture;
    constexpr std::uint32_t rate = 20;
    test::ExportScene scene;
    test::ScriptedRecording r;
    r.rate(rate).startingAt({2026, 3, 2, 9, 0, 0}).sitting(5 * test::kMinute);
    r.swaying(10, Posture::LyingBack).swaying(10, Posture::Upright).standing(5 * test::kMinute);
    r.swaying(10, Posture::Upright).swaying(10, Posture::LyingBack).sitting(5 * test::kMinute);
    r.swaying(10, Posture::LyingBack).swaying(10, Posture::Upright).standing(5 * test::kMinute);
    r.write(scene.recordings.str() + "/", "risesit");
    scene.manager.getProcessingOptions().setAnalysisCode("STAC");
    scene.manager.addPostAnalysis(RiseSitTimesV2::kKey);
    scene.manager.addFile(scene.recordings.str() + "/", "risesit", ".datx");

    BatchProcessor batch{scene.manager};
    batch.setBatchTag("T1");
    batch.setOutputFolder(scene.output.path().wstring());
    batch.setExportKeys({ExportRiseSits::kKey});
    batch.start();
    while (!batch.isPaused())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(batch.getMessages().empty());
    EXPECT_FALSE(batch.doNext());

    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 5u) << scene.onlyOutput();
    EXPECT_EQ(lines[0], "sep=;");
    // One value per sample of the 12 s window around the transition.
    constexpr std::size_t windowSamples = 12 * rate + 1;
    EXPECT_EQ(lines[1].rfind("Time;Type (0 rise, 1 sit);Transition Time(s);T-120;T-119;", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 12), ";T+119;T+120");
    struct Expected {
        const char* time;  // to the second: the first sample past the threshold
        int kind;
        std::int32_t before;  // the thigh's inclination 6 s before the transition
        std::int32_t after;   // and 6 s after
    };
    const Expected expected[] = {{"2026-03-02 09:05:1", 0, 900, 0},
                                 {"2026-03-02 09:10:3", 1, 0, 900},
                                 {"2026-03-02 09:15:5", 0, 900, 0}};
    for (std::size_t row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        std::vector<std::string> cells;
        std::stringstream line(lines[row + 2]);
        for (std::string cell; std::getline(line, cell, ';');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 3 + windowSamples);
        EXPECT_EQ(cells[0].substr(0, 18), expected[row].time);
        EXPECT_EQ(cells[1], std::to_string(expected[row].kind));
        // The script turns the thigh at once; smoothed over one second either side, the pitch
        // then takes about 0.6 s from 30 to 60 degrees (the middle 11 of the 41 averaged samples).
        EXPECT_NEAR(std::stod(cells[2]), 0.6, 0.1);
        // Tenths of a degree from the vertical: about level while seated, about upright when standing.
        EXPECT_NEAR(std::stoi(cells[3]), expected[row].before, 150);
        EXPECT_NEAR(std::stoi(cells.back()), expected[row].after, 150);
        // At the transition sample the thigh has just passed the threshold: within 30 degrees
        // of upright for a rise, more than 60 degrees from it for a sit.
        const int middle = std::stoi(cells[3 + windowSamples / 2]);
        if (expected[row].kind == 0) {
            EXPECT_LT(middle, 300);
        } else {
            EXPECT_GT(middle, 600);
        }
    }
}

}  // namespace
}  // namespace kiv
