// The transfer tool's verification of downloaded recordings, end to end: a file written by the
// emulated download and a scripted three-day recording go through the file manager with the
// validation-only analysis and the daily summaries, walked by the batch processor and polled
// every 200 ms as the workflow controller polls it.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/BatchProcessor.h"
#include "core/ui/KivFileManager.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/core/parse/HeapPeakMeter.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using test::kHour;
using test::kMinute;

class TransferVerificationTest : public testing_support::DeviceRoadFixture {};

// Heap the process holds now; 0 where the allocator does not tell.
std::size_t heldBytes()
{
#ifdef KIV_TEST_HEAP_HOOKS
    return __sanitizer_get_current_allocated_bytes();
#else
    return 0;
#endif
}

// Non-wear and stuck seconds of MORA's ranges inside one validation day, counted as the
// validation-only analysis counts them, in tenths of a second.
std::pair<double, double> excludedSeconds(const ValidationAlgorithm& mora, const DayDataCharacteristics& day)
{
    const std::uint32_t step = static_cast<std::uint32_t>(mora.ranges.sampleFrequency) / 10;
    const std::uint32_t first = day.firstSample / step;
    const std::uint32_t last = day.lastSample / step;
    double nonWear = 0.0;
    double stuck = 0.0;
    for (const auto& range : mora.ranges.ranges()) {
        const std::uint32_t a = std::max(range->firstSample / step, first);
        const std::uint32_t b = std::min(range->lastSample / step, last);
        if (a > b)
            continue;
        const double seconds = (b - a + 1) / 10.0;
        if (range->type == RANGE_NON_WEAR)
            nonWear += seconds;
        else if (range->type == RANGE_STUCK)
            stuck += seconds;
    }
    return {nonWear, stuck};
}

TEST_F(TransferVerificationTest, DownloadedAndScriptedRecordingsAreVerifiedDayByDay)
{
    bus.plug(portOf(makeLogger(LoggerFamily::MK4, 7), 0x11));
    connect();
    download();
    ASSERT_EQ(devices().size(), 1u);
    const std::string downloaded = devices()[0]->getRecordingInfo().getDownloadedFilePaths().front();

    // Day 1 worn all day; day 2 taken off for an afternoon; day 3 with the sensor stuck.
    test::ScriptedRecording threeDays(LoggerFamily::MK4);
    threeDays.rate(20).startingAt(DateTime(2026, 3, 2, 0, 0, 0));
    test::restlessNight(threeDays, 7);
    test::activeDay(threeDays, 17);
    test::restlessNight(threeDays, 7);
    test::activeDay(threeDays, 10);
    threeDays.nonWear(3.5 * kHour);
    test::activeDay(threeDays, 3).walking(30 * kMinute);
    test::restlessNight(threeDays, 7);
    test::activeDay(threeDays, 12);
    threeDays.stuck(4 * kHour + kMinute).walking(kHour - kMinute);
    threeDays.write(out.str() + "/", "threedays");

    registerPostAnalysisTypes();
    KivFileManager manager;
    manager.addPostAnalysis(DailySummaries::kKey);
    manager.getProcessingOptions().setAnalysisCode("VALI");
    manager.addFile(out.str() + "/", downloaded, ".datx");
    manager.addFile(out.str() + "/", "threedays", ".datx");
    manager.addFile(out.str() + "/", "notdownloaded", ".datx");
    BatchProcessor batch(manager);
    batch.setKeepFileData(0);

    struct Result {
        std::vector<double> progress;
        std::vector<std::string> messages;
        std::vector<DailySummaryRecord> days;
        std::vector<std::pair<double, double>> moraExcluded;
        std::vector<bool> moraValid;
    };
    std::map<FileHandle, Result> results;
    std::size_t heldAfterThreeDays = 0;
    std::size_t heldOnceReleased = 0;
    batch.start();
    FileHandle previous = 0;
    bool first = true;
    do {
        const FileHandle handle = batch.getCurrentFileHandle();
        if (!first) {
            // The finished file's samples are gone before the next file runs.
            const DatxFileParser& done = manager.getParser(previous);
            EXPECT_EQ(done.getStatus(), DATX_STATUS_NOT_PROCESSED);
            EXPECT_EQ(static_cast<const DatxDataSection_Accelerometer&>(done.getDataSection()).chunkList.totalSamples,
                      0u);
            EXPECT_TRUE(manager.getAnalyser(previous).mainRanges.empty());
        }
        while (!batch.isPaused()) {
            results[handle].progress.push_back(manager.getProgress(handle));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        results[handle].progress.push_back(manager.getProgress(handle));
        Result& result = results[handle];
        result.messages = batch.getMessages();
        const KivAnalyser& analyser = manager.getAnalyser(handle);
        if (analyser.isAnalysed() && analyser.hasPostAnalysis(DailySummaries::kKey)) {
            result.days =
                dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey)).getDaySummaries();
            const DatxFileValidator& validator = manager.getValidator(handle);
            for (int d = 0; d < validator.getNumberOfDays(); ++d) {
                result.moraExcluded.push_back(excludedSeconds(validator.getAlgorithm(), validator.getDay(d)));
                result.moraValid.push_back(validator.getDay(d).valid);
            }
        }
        previous = handle;
        first = false;
        const bool threeDaysDone = handle == manager.getFileHandleFromListIndex(1);
        if (threeDaysDone)
            heldAfterThreeDays = heldBytes();
        if (!batch.doNext())
            break;
        if (threeDaysDone)
            heldOnceReleased = heldBytes();
    } while (true);
    EXPECT_EQ(batch.getProcessedCount(), 3u);

    const FileHandle firstHandle = manager.getFileHandleFromListIndex(0);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& [handle, result] : results) {
        SCOPED_TRACE(handle - firstHandle);
        for (std::size_t i = 0; i < result.progress.size(); ++i) {
            EXPECT_GE(result.progress[i], 0.0);
            EXPECT_LE(result.progress[i], 1.0);
            if (i > 0) {
                EXPECT_GE(result.progress[i], result.progress[i - 1]);
            }
        }
    }

    // The downloaded recording: a few minutes of one day, verified without a complaint.
    const Result& download = results[firstHandle];
    EXPECT_TRUE(download.messages.empty());
    ASSERT_EQ(download.days.size(), 1u);
    EXPECT_FALSE(download.days[0].validDay);
    EXPECT_GT(download.days[0].sedentaryTime, 0.0);
    EXPECT_NEAR(download.progress.back(), 1.0, 1e-9);

    // The three days: agreement with MORA's ranges day by day.
    const Result& scripted = results[firstHandle + 1];
    EXPECT_TRUE(scripted.messages.empty());
    ASSERT_EQ(scripted.days.size(), 3u);
    ASSERT_EQ(scripted.moraExcluded.size(), 3u);
    for (std::size_t d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(scripted.days[d].date, DateTime(2026, 3, 2 + static_cast<int>(d), 0, 0, 0));
        EXPECT_EQ(scripted.days[d].duration, 86400u);
        EXPECT_NEAR(scripted.days[d].nonWearTime, scripted.moraExcluded[d].first, 1e-6);
        EXPECT_NEAR(scripted.days[d].stuckTime, scripted.moraExcluded[d].second, 1e-6);
        EXPECT_NEAR(scripted.days[d].sedentaryTime + scripted.days[d].nonWearTime + scripted.days[d].stuckTime,
                    86400.0, 0.2);
    }
    EXPECT_TRUE(scripted.days[0].validDay);
    EXPECT_EQ(scripted.days[0].nonWearTime + scripted.days[0].stuckTime, 0.0);
    EXPECT_GE(scripted.days[1].nonWearTime, 3.5 * kHour);
    EXPECT_EQ(scripted.days[1].validDay, scripted.days[1].nonWearTime + scripted.days[1].stuckTime <= 4 * kHour);
    EXPECT_GT(scripted.days[2].nonWearTime + scripted.days[2].stuckTime, 4 * kHour);
    EXPECT_FALSE(scripted.days[2].validDay);

    // Keep mode 0 gave back at least the three days' decoded samples before the next file.
    if (test::HeapPeakMeter::kAvailable) {
        const std::size_t decoded = 3 * 86400 * 20 * 3 * sizeof(std::uint16_t);
        EXPECT_GE(heldAfterThreeDays, heldOnceReleased + decoded);
    }

    // The file that never arrived.
    const Result& missing = results[firstHandle + 2];
    EXPECT_EQ(missing.messages, std::vector<std::string>{"data file not found"});
    EXPECT_TRUE(missing.days.empty());
}

}  // namespace
}  // namespace kiv
