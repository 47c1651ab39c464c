/*
 * Runs whole batches, from recordings on disk to the gathered daily summary file. The fixture
 * prepares three recordings and a batch without an output folder; a test sets the folder, then
 * calls runBatch and looks at the messages and the file. The last test builds its own scene to
 * follow the figures of one known walk into the columns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "core/exports/ExportDailySummaries_SF.h"
#include "core/ui/BatchProcessor.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

class ExportBatchTest : public testing::Test {
protected:
    ExportBatchTest()
    {
        for (const char* name : {"first", "second", "third"}) {
            test::ScriptedRecording r;
            r.startingAt({2026, 3, 2, 9, 30, 0}).walking(5 * test::kMinute).sitting(10 * test::kMinute);
            r.write(scene.recordings.str() + "/", name);
            scene.manager.addFile(scene.recordings.str() + "/", name, ".datx");
        }
        batch.setKeepFileData(0);
        batch.setBatchTag("T1");
        batch.setExportKeys({ExportDailySummaries_SF::kKey});
    }

    // The messages noted for each file, in order.
    std::vector<std::vector<std::string>> runBatch()
    {
        // The batch works while this thread polls. Once it pauses, the messages belong to the file
        // just finished, so they are copied before doNext moves on; doNext returns false when no
        // file is left.
        std::vector<std::vector<std::string>> messages;
        batch.start();
        do {
            while (!batch.isPaused())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            messages.push_back(batch.getMessages());
        } while (batch.doNext());
        return messages;
    }

    test::ExportScene scene;
    // Declared after the scene because it is built from the scene's manager, and members are
    // destroyed in reverse order, so the manager outlives it.
    BatchProcessor batch{scene.manager};
};

TEST_F(ExportBatchTest, ThreeRecordingsAreGatheredIntoOneFile)
{
    batch.setOutputFolder(scene.output.path().wstring());
    for (const auto& messages : runBatch())
        EXPECT_TRUE(messages.empty()) << messages.front();
    const auto lines = test::splitLines(scene.onlyOutput());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "sep=;");
    EXPECT_EQ(lines[1].rfind("Folder;Filename;", 0), 0u);
    // The semicolons on both sides make the search match a whole cell, not part of a longer name.
    const char* names[] = {";first.datx;", ";second.datx;", ";third.datx;"};
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(lines[2 + i].find(names[i]), std::string::npos) << lines[2 + i];
}

TEST_F(ExportBatchTest, AnExportThatCannotWriteIsNotedForItsFile)
{
    // A folder below a plain file cannot be created, so the export fails whatever rights the user
    // has.
    batch.setOutputFolder((scene.output.makeFile("file") / "below").wstring());
    const auto messages = runBatch();
    // Three entries show that a failed export does not stop the batch from going on to the next
    // file.
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& noted : messages) {
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted.front().rfind("export EXPORT_DAILY_SUMMARIES_SF failed: cannot write export file ", 0), 0u)
            << noted.front();
    }
}

TEST(ExportBatchVane, AWalkAnalysedWithVaneShowsInTheDailySummaries)
{
    test::ExportScene scene;
    test::ScriptedRecording r;
    r.startingAt({2026, 3, 2, 9, 30, 0}).sitting(20 * test::kMinute).walking(10 * test::kMinute).sitting(20 * test::kMinute);
    r.write(scene.recordings.str() + "/", "walk");
    scene.manager.addFile(scene.recordings.str() + "/", "walk", ".datx");
    scene.manager.getProcessingOptions().setAnalysisCode("VANE");
    BatchProcessor batch{scene.manager};
    batch.setOutputFolder(scene.output.path().wstring());
    batch.setExportKeys({ExportDailySummaries_SF::kKey});
    batch.start();
    do {
        while (!batch.isPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(batch.getMessages().empty());
    } while (batch.doNext());

    const auto lines = test::splitLines(scene.onlyOutput());
    // The separator line, the titles and one row, as the recording stays within a single day.
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> cells;
    std::stringstream line(lines[2]);
    for (std::string cell; std::getline(line, cell, ';');)
        cells.push_back(cell);
    // The cells are picked by position, so a change in the number of columns should stop the test
    // here. A semicolon at the very end of the row would not add an empty cell, because getline
    // finds nothing after it.
    ASSERT_EQ(cells.size(), 48u);
    // Steps, stepping and sitting minutes: ten minutes of one-second strides, two steps each, and
    // the sits either side.
    EXPECT_NEAR(std::stod(cells[12]), 1200, 20) << lines[2];
    EXPECT_NEAR(std::stod(cells[16]), 10, 0.2) << lines[2];
    EXPECT_NEAR(std::stod(cells[18]), 40, 0.5) << lines[2];
    // A walk of five to ten minutes at 120 steps a minute.
    EXPECT_EQ(cells[37], cells[12]);
    // Compared as text with the total in cell 12: the recording holds one walk, so its band must
    // hold all the steps.
    EXPECT_EQ(cells[47], cells[12]);
}

}  // namespace
}  // namespace kiv
