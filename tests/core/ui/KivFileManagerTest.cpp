/*
 * Checks the file manager on its own: how files are listed and addressed, what one processing run
 * does to them and what is left after a release. addFile only lists a file and issues a handle;
 * startProcessing then parses, validates and analyses it in a background task, and
 * waitForProcessing must come before the results are read. A handle leads to the parser,
 * validator, analyser and timing of its file, and one that isn't held leads to shared default
 * objects instead of an error. Many tests therefore add names with no file behind them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/ui/KivFileManager.h"
#include "tests/core/ui/TestPostAnalyses.h"
#include "tests/core/validate/Kiv8Recordings.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using test::kMinute;

class KivFileManagerTest : public testing::Test {
protected:
    KivFileManagerTest()
    {
        registerPostAnalysisTypes();
    }

    // Half an hour of walking and sitting, written as folder/name.datx.
    std::string writeRecording(const std::string& name) const
    {
        test::ScriptedRecording r;
        r.walking(10 * kMinute).sitting(20 * kMinute);
        r.write(folder.str() + "/", name);
        return name;
    }
    FileHandle add(const std::string& name) { return manager.addFile(folder.str() + "/", name, ".datx"); }
    // Returns when the task has ended, and passes on an exception that ended it. A file that can't
    // be parsed doesn't throw; it shows in the parser's status.
    void process(FileHandle handle, const std::string& key = "ANALYSIS_VALI")
    {
        manager.startProcessing(handle, key, manager.getDefaultParameters());
        manager.waitForProcessing();
    }

    // Gone last: the manager's work may make objects of the test keys until it ends.
    test::TestCreators testCreators;
    test::TempFolder folder;
    KivFileManager manager;
};

// Handles come from one counter that clear doesn't rewind and that managers share: a and b take
// the first two, c the third after the clear, and the other manager's file the fourth. A handle
// kept from before a clear therefore can't point to a newer file.
TEST_F(KivFileManagerTest, HandlesAreNeverIssuedTwice)
{
    const FileHandle first = add("a");
    EXPECT_EQ(add("b"), first + 1);
    manager.clear();
    EXPECT_EQ(manager.getFileCount(), 0u);
    EXPECT_EQ(add("c"), first + 2);
    KivFileManager other;
    // Wide names arrive as UTF-8.
    const FileHandle wide = other.addFile(std::wstring(L"/x/"), L"m\u00FCller-\u65E5", L".datx");
    EXPECT_EQ(wide, first + 3);
    EXPECT_EQ(other.getParser(wide).getName(), "m\xC3\xBCller-\xE6\x97\xA5");
}

TEST_F(KivFileManagerTest, ListIndexesFollowTheHandles)
{
    {
        log::ScopedObserver observer;
        EXPECT_THROW(manager.getFileHandleFromListIndex(0), KivFileManager::InvalidListIndex);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Attempted to get file handle from empty list"));
    }
    const FileHandle first = add("a");
    add("b");
    add("c");
    EXPECT_EQ(manager.getFileHandleFromListIndex(0), first);
    EXPECT_EQ(manager.getFileHandleFromListIndex(2), first + 2);
    // Three files have the indexes 0 to 2, so an index equal to the size is already outside, and
    // its message differs from the one for an empty list.
    log::ScopedObserver observer;
    EXPECT_THROW(manager.getFileHandleFromListIndex(3), KivFileManager::InvalidListIndex);
    EXPECT_TRUE(observer.contains(log::Level::WARNING,
                                  "Attempted to get file handle for list index 3 where list size is 3"));
}

TEST_F(KivFileManagerTest, AHandleNotHeldReadsTheDefaultObjects)
{
    // Handles count up by one, so adding 1000 surely gives one that isn't in the list.
    const FileHandle absent = add("a") + 1000;
    EXPECT_EQ(manager.getParser(absent).getStatus(), DATX_STATUS_NOT_PROCESSED);
    // Comparing addresses shows that two absent handles share one default parser, while the file
    // that is held, at absent - 1000, has its own.
    EXPECT_EQ(&manager.getParser(absent), &manager.getParser(absent + 1));
    EXPECT_NE(&manager.getParser(absent), &manager.getParser(absent - 1000));
    EXPECT_EQ(manager.getProgress(absent), 0.0);
    EXPECT_FALSE(manager.getAnalyser(absent).hasPostAnalysis(DailySummaries::kKey));
}

TEST_F(KivFileManagerTest, ARecordingIsParsedValidatedAndAnalysed)
{
    manager.addPostAnalysis(DailySummaries::kKey);
    // A key added twice is kept once, so the analysis isn't listed a second time.
    manager.addPostAnalysis(DailySummaries::kKey);
    EXPECT_EQ(manager.getPostAnalysisKeys(), std::vector<std::string>{DailySummaries::kKey});
    EXPECT_THROW(manager.addPostAnalysis("PA_UNKNOWN"), KivFileManager::InvalidPostAnalysisType);
    // The refused key has left the list as it was.
    EXPECT_EQ(manager.getPostAnalysisKeys().size(), 1u);

    const FileHandle handle = add(writeRecording("walk"));
    manager.startProcessing(handle, "ANALYSIS_VALI", manager.getDefaultParameters());
    // A second start while the task runs is ignored.
    manager.startProcessing(handle + 1, "ANALYSIS_VALI", manager.getDefaultParameters());
    manager.waitForProcessing();
    EXPECT_FALSE(manager.isProcessing());

    EXPECT_EQ(manager.getParser(handle).getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(manager.getValidator(handle).getStatus(), DatxFileValidator::kStatusValidated);
    const KivAnalyser& analyser = manager.getAnalyser(handle);
    EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(analyser.getAlgorithm().name, "ANALYSIS_VALI");
    EXPECT_NEAR(manager.getProgress(handle), 1.0, 1e-9);
    // A dynamic_cast to a reference throws std::bad_cast on a wrong type, so a mismatch fails the
    // test here and not later on a wrong object.
    const auto& days = dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey));
    EXPECT_EQ(days.getDaySummaries().size(), 1u);
    EXPECT_FALSE(manager.getFileTiming(handle).days.empty);
    // Nothing of another handle was touched.
    EXPECT_EQ(manager.getParser(handle + 1).getStatus(), DATX_STATUS_NOT_PROCESSED);

    // Mode 1 keeps the parsed file; mode 0 empties it and puts parser, validator, analyser and
    // timing back to their unprocessed state. Only the file's identity, its name and folder,
    // stays.
    manager.releaseFileData(handle, 1);
    EXPECT_EQ(manager.getParser(handle).getStatus(), DATX_STATUS_OK);
    manager.releaseFileData(handle, 0);
    const DatxFileParser& parser = manager.getParser(handle);
    EXPECT_EQ(parser.getStatus(), DATX_STATUS_NOT_PROCESSED);
    EXPECT_EQ(parser.getName(), "walk");
    EXPECT_EQ(parser.getFolder(), folder.str() + "/");
    // The static_cast isn't checked: it relies on the emptied parser still having an accelerometer
    // section, now without samples.
    EXPECT_EQ(static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection()).chunkList.totalSamples, 0u);
    EXPECT_EQ(manager.getValidator(handle).getStatus(), DatxFileValidator::kStatusNotValidated);
    EXPECT_FALSE(manager.getAnalyser(handle).isAnalysed());
    EXPECT_TRUE(manager.getAnalyser(handle).mainRanges.empty());
    EXPECT_TRUE(manager.getFileTiming(handle).days.dayStarts.empty());
}

TEST_F(KivFileManagerTest, ProgressIsReadSafelyWhileTheTaskReplacesItsObjects)
{
    // The task replaces the parser's data section and the validation and analysis algorithms
    // while another thread reads their progress.
    const FileHandle handle = add(writeRecording("walk"));
    std::atomic<bool> done{false};
    // Set after the first read, so the wait below ends only when the reader has been through
    // getProgress at least once.
    std::atomic<bool> reading{false};
    // Has no lock: only the reader touches it until join, and the main thread reads it only
    // afterwards.
    std::vector<double> seen;
    std::thread reader([&] {
        do {
            seen.push_back(manager.getProgress(handle));
            reading = true;
        } while (!done.load());
    });
    // The task starts once the reader reads, so that the two overlap however a busy machine
    // schedules the threads.
    while (!reading.load())
        std::this_thread::yield();
    process(handle);
    done = true;
    reader.join();
    ASSERT_FALSE(seen.empty());
    for (const double p : seen) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
    }
}

TEST_F(KivFileManagerTest, TheValidationFollowsTheKeyAndTheDevice)
{
    std::ofstream(folder.path() / "kiv8.datx", std::ios::binary) << test::twoPageKiv8File();

    // Both options differ from what the KIV8 case expects, which shows whether a validation takes
    // them over. MORA and NESS use the 14 hours and the correction; KIV8 keeps 24 hours and no
    // correction.
    manager.getProcessingOptions().validationHours = 14;
    manager.getProcessingOptions().invertedWearCorrection = true;
    struct Case {
        const char* file;
        const char* key;
        const char* validation;
        std::int32_t hours;
    };
    writeRecording("walk");
    for (const Case& c : {Case{"walk", "ANALYSIS_VALI", "MORA", 14}, Case{"walk", "STAC", "NESS", 14},
                          Case{"kiv8", "ANALYSIS_VALI", "KIV8", 24}}) {
        SCOPED_TRACE(std::string(c.file) + " " + c.key);
        // The file "walk" is added twice and gets a new handle each time, so the second key starts
        // on an unprocessed file.
        const FileHandle handle = add(c.file);
        process(handle, c.key);
        const ValidationAlgorithm& validation = manager.getValidator(handle).getAlgorithm();
        EXPECT_EQ(validation.name, c.validation);
        EXPECT_EQ(validation.wearTimeProtocolHours, c.hours);
        // The 14 hours mark the two cases that take the options over, so this expects true for
        // them and false for the 24 hours of KIV8.
        EXPECT_EQ(validation.invertedWearCorrection, c.hours == 14);
    }
    // The KIV8 recording's timing counts tenths of a second.
    const FileHandle kiv8 = manager.getFileHandleFromListIndex(2);
    // The recording lasts 450 s and seconds count from 0, which makes 449 the last one.
    EXPECT_EQ(manager.getFileTiming(kiv8).days.lastSecond, 449u);
}

TEST_F(KivFileManagerTest, AMissingFileStopsAfterTheParse)
{
    const FileHandle handle = add("absent");
    log::ScopedObserver observer;
    // The failed parse ends the task without an exception, so validator and analyser stay as they
    // were before the run.
    process(handle);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "absent.datx: lva report parse failed"));
    EXPECT_EQ(manager.getParser(handle).getStatus(), DATX_STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(manager.getValidator(handle).getStatus(), DatxFileValidator::kStatusNotValidated);
    EXPECT_EQ(manager.getAnalyser(handle).status, AnalysisAlgorithm::kStatusNoAnalysis);
    EXPECT_FALSE(manager.getAnalyser(handle).isAnalysed());
}

TEST_F(KivFileManagerTest, AnExceptionThatEndsTheTaskReachesTheCaller)
{
    test::ThrowingPostAnalysis::failingFile = "walk";
    manager.addPostAnalysis(test::ThrowingPostAnalysis::kKey);
    const FileHandle handle = add(writeRecording("walk"));
    // Started outside the EXPECT_THROW, so the exception has to come from the wait. Unlike the
    // batch processor, which turns it into a message of the file, the manager hands it to the
    // caller.
    manager.startProcessing(handle, "ANALYSIS_VALI", manager.getDefaultParameters());
    EXPECT_THROW(manager.waitForProcessing(), std::runtime_error);
    EXPECT_FALSE(manager.isProcessing());
    // This fixture has no destructor that clears the switch, and a later test also processes a
    // file if it is named "walk".
    test::ThrowingPostAnalysis::failingFile.clear();
}

}  // namespace
}  // namespace kiv
