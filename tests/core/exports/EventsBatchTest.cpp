/*
 * Checks that an exported events file agrees with the daily summaries of the same analysis. A
 * scripted recording goes through the batch processor, the resulting text is turned back into
 * seconds per activity code and day, and those are compared with the summaries held by the
 * analyser. The day bounds come from the validation and have to be converted to the analysis'
 * sample rate before the rows can be cut with them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "core/analysis/DailySummaries.h"
#include "core/exports/ExportEvents.h"
#include "core/ui/BatchProcessor.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

// Seconds per activity code and day, as a reader of the events file works them out: each row
// covers DataCount to DataCount + Interval, split at the days' sample bounds.
using DayTimes = std::vector<std::map<std::string, double>>;

// Expects comma-separated cells with the first sample in cell 1, the seconds in cell 2 and the
// code in cell 3. The day bounds must be in the same samples as DataCount, at f per second, with
// both ends included.
DayTimes readEventTimes(const std::string& text, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& days,
                        double f)
{
    DayTimes times(days.size());
    const auto lines = test::splitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells;
        std::stringstream row(lines[i]);
        for (std::string cell; std::getline(row, cell, ',');)
            cells.push_back(cell);
        const double first = std::stod(cells.at(1));
        // The last sample is inclusive: with f = 10, a row at 100 lasting 2.0 s covers 100 to 119.
        const double last = first + std::round(std::stod(cells.at(2)) * f) - 1;
        for (std::size_t d = 0; d < days.size(); ++d) {
            // Worked out in double, so a row outside the day gives zero or less instead of
            // wrapping round as unsigned values would. If a day ends at 109, samples 100 to 119
            // give it 10 samples, and the next day the other 10.
            const double overlap = std::min<double>(last, days[d].second) - std::max<double>(first, days[d].first) + 1;
            if (overlap > 0)
                times[d][cells.at(3)] += overlap / f;
        }
    }
    return times;
}

// A late evening over midnight, analysed with "VANE" and exported by the batch processor: the
// events file, read back and cut at midnight, holds each day's sitting, standing and stepping
// time as the daily summaries count them.
TEST(EventsBatch, EventsReadBackSumToTheDailySummaries)
{
    // The script lasts 145 minutes, from 22:30 to 00:55. Midnight comes after 90, which is 15
    // minutes into the second sit, so a row has to be split between the two days.
    test::ExportScene scene;
    test::ScriptedRecording(emulator::LoggerFamily::MK4)
        .startingAt({2026, 3, 2, 22, 30, 0})
        .sitting(40 * test::kMinute)
        .walking(15 * test::kMinute)
        .standing(20 * test::kMinute)
        .sitting(40 * test::kMinute)
        .walking(10 * test::kMinute)
        .sitting(20 * test::kMinute)
        .write(scene.recordings.str() + "/", "evening");
    scene.manager.getProcessingOptions().setAnalysisCode("VANE");
    scene.manager.addPostAnalysis(DailySummaries::kKey);
    const FileHandle h = scene.manager.addFile(scene.recordings.str() + "/", "evening", ".datx");

    BatchProcessor batch{scene.manager};
    // The analyser and the validator are read after the batch has ended, so the file's data is
    // kept.
    batch.setKeepFileData(1);
    batch.setBatchTag("T1");
    batch.setOutputFolder(scene.output.path().wstring());
    batch.setExportKeys({ExportEvents::kKey});
    batch.start();
    do {
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(batch.getMessages().empty()) << batch.getMessages().front();
    } while (batch.doNext());

    const KivAnalyser& analyser = scene.manager.getAnalyser(h);
    const ValidationAlgorithm& validation = scene.manager.getValidator(h).getAlgorithm();
    const auto& summaries =
        dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey)).getDaySummaries();
    ASSERT_EQ(summaries.size(), 2u);
    const double f = analyser.mainRanges.sampleFrequency;
    // Number of validation samples to one analysis sample. With rates of 20 and 10 it would be 2,
    // and a day starting at validation sample 200 would start at 100 here.
    const double factor = validation.ranges.sampleFrequency / static_cast<double>(analyser.getSampleFrequency());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> days;
    for (const DayDataCharacteristics& day : validation.days)
        days.emplace_back(static_cast<std::uint32_t>(day.firstSample / factor),
                          static_cast<std::uint32_t>(day.lastSample / factor));

    const DayTimes times = readEventTimes(scene.onlyOutput(), days, f);
    for (std::size_t d = 0; d < summaries.size(); ++d) {
        auto time = [&](const char* code) { return times[d].count(code) ? times[d].at(code) : 0.0; };
        // Without these three checks, two sides that are both 0 would pass the comparisons below.
        EXPECT_GT(summaries[d].sedentaryTime, 0.0) << d;
        EXPECT_GT(summaries[d].steppingTime, 0.0) << d;
        EXPECT_GT(summaries[d].uprightTime, 0.0) << d;
        EXPECT_NEAR(time("0") + time("5"), summaries[d].sedentaryTime, 1e-6) << d;
        EXPECT_NEAR(time("1"), summaries[d].uprightTime, 1e-6) << d;
        EXPECT_NEAR(time("2"), summaries[d].steppingTime, 1e-6) << d;
        EXPECT_NEAR(time("4"), summaries[d].nonWearTime, 1e-6) << d;
    }
}

}  // namespace
}  // namespace kiv
