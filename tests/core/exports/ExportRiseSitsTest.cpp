#include <gtest/gtest.h>

#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/RiseTransitionV2.h"
#include "core/analysis/SitTransitionV2.h"
#include "core/exports/ExportRiseSits.h"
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

}  // namespace
}  // namespace kiv
