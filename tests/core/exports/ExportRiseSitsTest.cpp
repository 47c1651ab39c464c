#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/RiseTransitionV2.h"
#include "core/analysis/SitTransitionV2.h"
#include "core/exports/ExportCapacity_SF.h"
#include "core/exports/ExportDataMismatch.h"
#include "core/exports/ExportRiseSits.h"
#include "core/exports/exportCells.h"
#include "core/ui/BatchProcessor.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

// The recordings added to the scene's manager, analysed with STAC and the rise and sit
// post-analysis and exported as a user's batch does it.
void runBatch(test::ExportScene& scene, const std::vector<std::string>& exportKeys)
{
    BatchProcessor batch{scene.manager};
    batch.setBatchTag("T1");
    batch.setOutputFolder(scene.output.path().wstring());
    batch.setExportKeys(exportKeys);
    batch.start();
    for (bool more = true; more; more = batch.doNext()) {
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(batch.getMessages().empty());
}

// A transition at `sample` whose window values begin at `first`.
template <typename Transition>
std::unique_ptr<TransitionV2> transition(const DateTime& time, float seconds, std::uint32_t sample, std::uint32_t first,
                                         std::vector<std::int32_t> window)
{
    auto made = std::make_unique<Transition>();
    made->time = time;
    made->transitionTime = seconds;
    made->transitionSample = sample;
    made->windowFirst = first;
    made->windowLast = window.empty() ? first : first + static_cast<std::uint32_t>(window.size()) - 1;
    made->windowValues = std::move(window);
    return made;
}

// In sample order; 0.1 s is not longer than 0.1 s. The window titles count from the middle
// value; a transition without window values has an empty cell under each title.
TEST(ExportRiseSits, OneLinePerTransitionLongerThanATenth)
{
    std::map<std::uint32_t, std::unique_ptr<TransitionV2>> transitions;
    transitions[900] = transition<SitTransitionV2>({2021, 5, 6, 7, 30, 0}, 0.75f, 900, 898, {});
    transitions[100] = transition<RiseTransitionV2>({2021, 5, 6, 7, 8, 9}, 1.25f, 100, 98, {10, 20, 30, 40, 50});
    transitions[500] = transition<RiseTransitionV2>({2021, 5, 6, 7, 20, 0}, 0.1f, 500, 498, {1, 2, 3, 4, 5});
    test::TempFolder output;
    ExportRiseSits exporter(ExportRiseSits::kKey);
    exporter.addRows(transitions, 2);
    exporter.writeFile(output.path().wstring(), "rec", "STAC", "T1");
    EXPECT_EQ(test::readFile(output.path() / "rec-STAC-T1-RiseSitData.csv"),
              "sep=;\n"
              "Time;Type (0 rise, 1 sit);Transition Time(s);T-2;T-1;T0;T+1;T+2\n"
              "2021-05-06 07:08:09;0;1.25;10;20;30;40;50\n"
              "2021-05-06 07:30:00;1;0.75;;;;;\n");
}

// A window cut short by the recording's start or end keeps every value under the title of its
// offset, with an empty cell for each sample the recording does not have; the titles count the
// whole window whichever row comes first. Values that reach beyond the window are refused
// before a file is made.
TEST(ExportRiseSits, WindowsCutShortStayUnderTheirTitles)
{
    struct Case {
        const char* what;
        std::uint32_t sample;
        std::uint32_t first;
        std::vector<std::int32_t> values;
        const char* cells;  // "" when refused
    };
    const Case cases[] = {
        {"whole", 10, 8, {1, 2, 3, 4, 5}, "1;2;3;4;5"},
        {"one second after the start", 1, 0, {2, 3, 4, 5}, ";2;3;4;5"},
        {"at the first sample", 0, 0, {3, 4, 5}, ";;3;4;5"},
        {"at the last sample", 10, 8, {1, 2, 3}, "1;2;3;;"},
        {"cut at both ends", 1, 0, {2, 3}, ";2;3;;"},
        {"values before the window", 10, 7, {0, 1, 2, 3, 4}, ""},
        {"values after the window", 10, 8, {1, 2, 3, 4, 5, 6}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::uint32_t, std::unique_ptr<TransitionV2>> transitions;
        transitions[c.sample] = transition<RiseTransitionV2>({2021, 5, 6, 7, 8, 9}, 1.5f, c.sample, c.first, c.values);
        test::TempFolder output;
        ExportRiseSits exporter(ExportRiseSits::kKey);
        if (*c.cells == '\0') {
            EXPECT_THROW(exporter.addRows(transitions, 2), ExportDataMismatch);
            EXPECT_FALSE(exporter.hasRows());
            continue;
        }
        exporter.addRows(transitions, 2);
        exporter.writeFile(output.path().wstring(), "rec", "STAC", "T1");
        EXPECT_EQ(test::readFile(output.path() / "rec-STAC-T1-RiseSitData.csv"),
                  std::string("sep=;\n"
                              "Time;Type (0 rise, 1 sit);Transition Time(s);T-2;T-1;T0;T+1;T+2\n"
                              "2021-05-06 07:08:09;0;1.5;") +
                      c.cells + "\n");
    }

    ExportRiseSits empty(ExportRiseSits::kKey);
    test::TempFolder output;
    empty.writeFile(output.path().wstring(), "other", "STAC", "T1");
    EXPECT_TRUE(test::filesIn(output.path()).empty());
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
    runBatch(scene, {ExportRiseSits::kKey});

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

// A rise 4 s after the start and a sit 3 s before the end of each recording cut their windows
// short. Every row still holds the whole 12 s window, the transition's own sample under "T0" and
// an empty cell for each sample before the recording's first or after its last; the capacity
// line of each recording counts its rows and gives the quartiles of their times.
TEST(ExportRiseSits, WindowsCutByTheRecordingsEndsStayUnderTheirTitles)
{
    using Posture = test::ScriptedRecording::Posture;
    struct Recording {
        const char* name;
        std::uint8_t rate;
    };
    const Recording recordings[] = {{"tenHz", 10}, {"twentyHz", 20}};
    const DateTime start{2026, 3, 2, 9, 0, 0};
    test::ExportScene scene;
    scene.manager.getProcessingOptions().setAnalysisCode("STAC");
    scene.manager.addPostAnalysis(RiseSitTimesV2::kKey);
    std::map<std::string, std::uint32_t> totalSamples;
    for (const Recording& recording : recordings) {
        test::ScriptedRecording r;
        r.rate(recording.rate).startingAt(start).swaying(4, Posture::LyingBack).swaying(10, Posture::Upright);
        r.standing(2 * test::kMinute).swaying(10, Posture::Upright).swaying(10, Posture::LyingBack);
        r.sitting(2 * test::kMinute).swaying(10, Posture::LyingBack).swaying(10, Posture::Upright);
        r.standing(2 * test::kMinute).swaying(10, Posture::Upright).swaying(3, Posture::LyingBack);
        totalSamples[recording.name] = static_cast<std::uint32_t>(r.seconds()) * recording.rate;
        r.write(scene.recordings.str() + "/", recording.name);
        scene.manager.addFile(scene.recordings.str() + "/", recording.name, ".datx");
    }
    runBatch(scene, {ExportRiseSits::kKey, ExportCapacity_SF::kKey});

    std::vector<std::string> capacityLines;
    for (const auto& file : scene.outputFiles()) {
        if (file.filename().string().find("Capacity") != std::string::npos)
            capacityLines = test::splitLines(test::readFile(file));
    }
    ASSERT_EQ(capacityLines.size(), 2 + std::size(recordings)) << "no capacity file, or not one line a recording";
    for (std::size_t n = 0; n < std::size(recordings); ++n) {
        const Recording& recording = recordings[n];
        SCOPED_TRACE(recording.name);
        const std::uint32_t rate = recording.rate;
        const std::size_t half = 6 * rate;
        const auto lines = test::splitLines(
            test::readFile(scene.output.path() / (std::string(recording.name) + "-STAC-T1-RiseSitData.csv")));
        ASSERT_EQ(lines.size(), 6u);
        std::vector<std::vector<std::string>> rows;
        for (std::size_t row = 0; row < 4; ++row)
            rows.push_back(test::splitCells(lines[row + 2]));

        // The capacity line counts and times the rows of the file: rise, sit, rise, sit.
        std::vector<float> times[2];
        for (std::size_t row = 0; row < 4; ++row) {
            EXPECT_EQ(rows[row][1], std::to_string(row % 2)) << row;
            times[row % 2].push_back(std::stof(rows[row][2]));
        }
        const std::vector<std::string> capacity = test::splitCells(capacityLines[2 + n]);
        ASSERT_EQ(capacity.size(), 13u);
        EXPECT_EQ(capacity[1], std::string(recording.name) + ".datx");
        for (std::size_t kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "rises" : "sits");
            const std::size_t at = 5 + 4 * kind;
            EXPECT_EQ(capacity[at], std::to_string(times[kind].size()));
            const float lower = std::stof(capacity[at + 1]);
            const float median = std::stof(capacity[at + 2]);
            const float upper = std::stof(capacity[at + 3]);
            const auto [shortest, longest] = std::minmax_element(times[kind].begin(), times[kind].end());
            EXPECT_LE(*shortest, lower);
            EXPECT_LE(lower, median);
            EXPECT_LE(median, upper);
            EXPECT_LE(upper, *longest);
            // Two values: the median halfway between them.
            EXPECT_FLOAT_EQ(median, (*shortest + *longest) / 2);
        }

        const std::vector<std::string> titles = test::splitCells(lines[1]);
        ASSERT_EQ(titles.size(), 3 + 2 * half + 1);
        EXPECT_EQ(titles[3], "T-" + std::to_string(half));
        EXPECT_EQ(titles[3 + half], "T0");
        EXPECT_EQ(titles.back(), "T+" + std::to_string(half));
        for (std::size_t row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const std::vector<std::string>& cells = rows[row];
            ASSERT_EQ(cells.size(), titles.size());
            const std::vector<std::string> window(cells.begin() + 3, cells.end());
            // Upright within 30 degrees of vertical after a rise, seated beyond 60 after a sit.
            const int atTransition = std::stoi(window[half]);
            EXPECT_TRUE(row % 2 == 0 ? atTransition < 300 : atTransition > 600) << atTransition;
            const auto firstValue = std::find_if(window.begin(), window.end(), [](const auto& c) { return !c.empty(); });
            const auto lastValue = std::find_if(window.rbegin(), window.rend(), [](const auto& c) { return !c.empty(); });
            const auto before = static_cast<std::size_t>(firstValue - window.begin());
            const auto after = static_cast<std::size_t>(lastValue - window.rbegin());
            EXPECT_TRUE(std::all_of(firstValue, lastValue.base(), [](const auto& c) { return !c.empty(); }));
            // Where the recording's first and last samples stand dates the transition sample.
            if (row == 0) {
                EXPECT_GT(before, 0u);
                EXPECT_EQ(cells[0], dateTimeCell(start, static_cast<int>((half - before) / rate)));
            } else if (row == 3) {
                EXPECT_GT(after, 0u);
                const std::uint32_t transition = totalSamples[recording.name] - 1 + static_cast<std::uint32_t>(after) -
                                                 static_cast<std::uint32_t>(half);
                EXPECT_EQ(cells[0], dateTimeCell(start, static_cast<int>(transition / rate)));
            } else {
                EXPECT_EQ(before + after, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace kiv
