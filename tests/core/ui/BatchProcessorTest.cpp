/*
 * Drives the batch processor over real recordings and checks what it reports for each file:
 * status, messages, exports and count. A batch goes in steps: start begins the first file,
 * isPaused turns true when that file is done, and doNext moves on or returns false at the end. The
 * work runs in the background, so the tests wait for the pause before they read results. Failures
 * are provoked through the static switches of the test post-analyses and the test export, which
 * outlive a single test and are therefore cleared by the fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/Log.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/ui/BatchProcessor.h"
#include "tests/core/ui/TestPostAnalyses.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using test::kMinute;

class BatchProcessorTest : public testing::Test {
protected:
    BatchProcessorTest()
    {
        registerPostAnalysisTypes();
        manager.getProcessingOptions().setAnalysisCode("VALI");
        // With mode 0 a file's data is freed once the batch moves on, so results have to be read
        // while the batch is still paused on that file.
        batch.setKeepFileData(0);
    }
    ~BatchProcessorTest() override
    {
        test::ThrowingPostAnalysis::failingFile.clear();
        test::RecordingExport::failingFile.clear();
        test::RecordingExport::folders.clear();
    }

    // Writes 15 minutes of data and appends the file to the manager's list, whose order is the
    // order of processing. A test that wants a missing file calls addFile alone.
    void addRecording(const std::string& name)
    {
        test::ScriptedRecording r;
        r.walking(5 * kMinute).sitting(10 * kMinute);
        r.write(folder.str() + "/", name);
        manager.addFile(folder.str() + "/", name, ".datx");
    }
    // Polls without a time limit: a batch that never pauses hangs the test instead of failing it.
    void waitUntilPaused()
    {
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    struct FileSeen {
        std::string name;
        std::int32_t analysisStatus;
        std::vector<std::string> messages;
    };
    // Runs the whole batch the way the transfer tool does and notes each file as it finishes.
    std::vector<FileSeen> runBatch()
    {
        std::vector<FileSeen> seen;
        batch.start();
        do {
            waitUntilPaused();
            const FileHandle handle = batch.getCurrentFileHandle();
            seen.push_back(
                {manager.getParser(handle).getName(), manager.getAnalyser(handle).status, batch.getMessages()});
        } while (batch.doNext());
        return seen;
    }

    // Gone last: the manager's work may make objects of the test keys until it ends.
    test::TestCreators testCreators;
    test::TempFolder folder;
    KivFileManager manager;
    BatchProcessor batch{manager};
};

TEST_F(BatchProcessorTest, AnEmptyListEndsAtOnce)
{
    batch.start();
    waitUntilPaused();
    // Opened after the pause and just before doNext, so that the two warnings are tied to the step
    // past the end of the empty list and not to start.
    log::ScopedObserver observer;
    EXPECT_FALSE(batch.doNext());
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Attempted to get file handle from empty list"));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Tried to retrieve handle for invalid list index"));
    EXPECT_THROW(batch.getCurrentFileHandle(), BatchProcessor::InvalidCurrentHandle);
    EXPECT_EQ(batch.getProcessedCount(), 0u);
}

TEST_F(BatchProcessorTest, EachFileKeepsItsOwnFailure)
{
    addRecording("first");
    // Listed but never written to disk, so the parse finds no file.
    manager.addFile(folder.str() + "/", "missing", ".datx");
    addRecording("broken");
    addRecording("last");
    manager.addPostAnalysis(DailySummaries::kKey);
    manager.addPostAnalysis(test::ThrowingPostAnalysis::kKey);
    test::ThrowingPostAnalysis::failingFile = "broken";

    log::ScopedObserver observer;
    const std::vector<FileSeen> seen = runBatch();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].analysisStatus, AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(seen[0].messages.empty());
    EXPECT_EQ(seen[1].messages, std::vector<std::string>{"data file not found"});
    // Has to be an ASSERT, since front on an empty vector is undefined.
    ASSERT_FALSE(seen[2].messages.empty());
    EXPECT_EQ(seen[2].messages.front(), "processing failed: post-analysis broke");
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "broken.datx: processing failed: post-analysis broke"));
    EXPECT_EQ(seen[3].analysisStatus, AnalysisAlgorithm::kStatusOk);
    // The file after the broken one has no messages, so those of an earlier file aren't carried
    // over.
    EXPECT_TRUE(seen[3].messages.empty());
    EXPECT_EQ(batch.getProcessedCount(), 4u);
    // Keep mode 0: every file's data was freed when the next one started, the last one by the
    // final doNext.
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(manager.getParser(manager.getFileHandleFromListIndex(i)).getStatus(), DATX_STATUS_NOT_PROCESSED);
}

TEST_F(BatchProcessorTest, DoNextWhileAFileRunsIsRefused)
{
    addRecording("only");
    manager.addPostAnalysis(test::WaitingPostAnalysis::kKey);
    // Has to be cleared before start, or the task could pass the waiting analysis before the
    // checks below are made. These are EXPECTs, so a failed one still goes on to the release; an
    // early return would leave the task spinning.
    test::WaitingPostAnalysis::released = false;
    batch.start();
    EXPECT_FALSE(batch.isPaused());
    EXPECT_THROW(batch.doNext(), BatchProcessor::NextCalledWhileNotPaused);
    // The refused call hasn't moved the batch on: the current file is still the first in the list.
    EXPECT_EQ(batch.getCurrentFileHandle(), manager.getFileHandleFromListIndex(0));
    const double progress = manager.getProgress(batch.getCurrentFileHandle());
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);
    test::WaitingPostAnalysis::released = true;
    waitUntilPaused();
    // The code VALI from the options has become the key ANALYSIS_VALI.
    EXPECT_EQ(manager.getAnalyser(batch.getCurrentFileHandle()).getAlgorithm().name, "ANALYSIS_VALI");
    EXPECT_FALSE(batch.doNext());
    EXPECT_EQ(batch.getProcessedCount(), 1u);
}

TEST_F(BatchProcessorTest, ExportsRunInTheCurrentFolderAndTheirFailuresAreTheFilesOwn)
{
    addRecording("a");
    addRecording("b");
    // The same export stands on both sides of an unknown key, which shows that neither a failure
    // nor an unknown key stops the rest. Two runs for each of two files make the four folders
    // expected below.
    batch.setExportKeys({test::RecordingExport::kKey, "EXPORT_NOT_REGISTERED", test::RecordingExport::kKey});
    test::RecordingExport::failingFile = "a";
    log::ScopedObserver observer;
    const std::vector<FileSeen> seen = runBatch();
    ASSERT_EQ(seen.size(), 2u);
    // Both exports of "a" ran although the first failed; an empty output folder is ".".
    EXPECT_EQ(test::RecordingExport::folders, (std::vector<std::wstring>{L".", L".", L".", L"."}));
    EXPECT_EQ(seen[0].messages, (std::vector<std::string>{"export EXPORT_TEST_RECORDS failed: export broke",
                                                          "unknown export EXPORT_NOT_REGISTERED",
                                                          "export EXPORT_TEST_RECORDS failed: export broke"}));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "a.datx: export EXPORT_TEST_RECORDS failed: export broke"));
    EXPECT_EQ(seen[1].messages, std::vector<std::string>{"unknown export EXPORT_NOT_REGISTERED"});

    // The list is static and still holds the four entries of the first batch.
    test::RecordingExport::folders.clear();
    batch.setOutputFolder(L"/out");
    batch.setExportKeys({test::RecordingExport::kKey});
    // The same list runs again from its first file. The export still fails for "a", but it notes
    // the folder before it throws, so one export over two files gives two entries.
    runBatch();
    EXPECT_EQ(test::RecordingExport::folders, (std::vector<std::wstring>{L"/out", L"/out"}));
}

TEST_F(BatchProcessorTest, AnAnalysisCodeOutsideTheTableFailsTheFile)
{
    addRecording("a");
    manager.getProcessingOptions().setAnalysisCode("XXXX");
    const std::vector<FileSeen> seen = runBatch();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_FALSE(seen[0].messages.empty());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // wording of the exception open.
    EXPECT_EQ(seen[0].messages.front().rfind("processing failed: ", 0), 0u);
}

}  // namespace
}  // namespace kiv
