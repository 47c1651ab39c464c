#include <gtest/gtest.h>

#include <stdexcept>

#include "core/exports/ExportFile.h"
#include "core/exports/KivExportIndividual.h"
#include "core/exports/KivExportIndividualRaw.h"
#include "core/exports/KivExportSingleFile.h"
#include "core/exports/exportPaths.h"
#include "tests/core/exports/ExportScene.h"

namespace kiv {
namespace {

// Writes one row naming the recording; breaks part-way through its rows on request.
class NamingExport : public KivExportSingleFile {
public:
    NamingExport() : KivExportSingleFile("EXPORT_TEST_NAMES", "Names") { columnTitles = {"Name", "Rows"}; }
    bool canExport(KivFileManager&, FileHandle) override { return true; }
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring&) override
    {
        // Names pile up for as long as the exporter object lives, and writeRows() prints their
        // count in every row. A count of 1 thus shows that the object had gathered a single
        // recording.
        names.push_back(manager.getParser(handle).getName());
    }
    bool hasRows() const override { return !names.empty(); }
    void writeRows(std::ostream& out) override
    {
        for (const std::string& name : names)
            out << name << separator << names.size() << "\n";
        // Throws after the rows have gone to the stream, so the failure comes when output has
        // already begun rather than before a file is opened.
        if (breakAfterRows)
            throw std::runtime_error("disk gone");
    }
    std::vector<std::string> names;
    bool breakAfterRows = false;
};

class NamingIndividual : public KivExportIndividual {
public:
    explicit NamingIndividual(bool separatorLine) : KivExportIndividual("EXPORT_TEST_INDIVIDUAL")
    {
        fileTag = "Names";
        writesSeparatorLine = separatorLine;
        columnTitles = {"Name", "Length"};
    }
    bool canExport(KivFileManager&, FileHandle) override { return true; }
    void generateRows(KivFileManager& manager, FileHandle handle) override
    {
        // With withRows off the name stays empty, which is what hasRows() reports as nothing to
        // write.
        if (withRows)
            name = manager.getParser(handle).getName();
    }
    void writeRows(std::ostream& out) override { out << name << separator << name.size() << "\n"; }
    bool hasRows() const override { return !name.empty(); }
    std::string name;
    bool withRows = true;
};

// Streams nothing but its titles.
class TitlesOnlyRaw : public KivExportIndividualRaw {
public:
    TitlesOnlyRaw() : KivExportIndividualRaw("EXPORT_TEST_RAW")
    {
        fileTag = "Raw";
        columnTitles = {"Sample", "X"};
    }
    bool canExport(KivFileManager&, FileHandle) override { return true; }
    void prepare(KivFileManager&, FileHandle) override {}
    void writeRawRows(std::ostream&, KivFileManager&, FileHandle) override {}
};

class KivExportSingleFileTest : public testing::Test {
protected:
    // Makes a new exporter for each call, so nothing carries over in memory from one recording to
    // the next. Runs share a file only when start and tag give the same path.
    void runNaming(FileHandle handle, const std::string& tag, const DateTime& start = {2026, 3, 9, 8, 5, 7},
                   bool breakAfterRows = false)
    {
        NamingExport exporter;
        exporter.breakAfterRows = breakAfterRows;
        exporter.run(scene.manager, handle, scene.output.path().wstring(), start, tag, {});
    }

    test::ExportScene scene;
};

TEST_F(KivExportSingleFileTest, FileNamesFollowTheBatchOrTheRecording)
{
    struct Case {
        std::wstring folder;
        std::string tag;
        DateTime start;
        std::wstring expected;
    };
    // An upper-case "PA" inside the tag switches to a name built from the recording, without the
    // batch start; lower-case "pa" does not. An empty folder becomes "." here, and the year is not
    // zero-filled, so year 987 gives 9871231.
    for (const Case& c : {
             Case{L"/out", "T1", {2026, 3, 9, 8, 5, 7}, L"/out/Names-20260309-080507-VALI-T1.csv"},
             Case{L"", "T1", {987, 12, 31, 23, 59, 0}, L"./Names-9871231-235900-VALI-T1.csv"},
             Case{L"/out", "xPAy", {2026, 3, 9, 8, 5, 7}, L"/out/rec-VALI-xPAy-Names.csv"},
             Case{L"/out", "pa", {2026, 3, 9, 8, 5, 7}, L"/out/Names-20260309-080507-VALI-pa.csv"},
         }) {
        EXPECT_EQ(singleFileExportPath(c.folder, "Names", c.tag, "rec", "VALI", c.start).wstring(), c.expected)
            << c.tag;
    }
    // A per-recording file takes the folder as it stands, so an empty one means the root.
    EXPECT_EQ(individualExportPath(L"", "rec", "VALI", "T1", "Events").wstring(), L"/rec-VALI-T1-Events.csv");
}

TEST_F(KivExportSingleFileTest, ABatchGathersEveryRecordingUnderOneHeader)
{
    const FileHandle a = scene.addRecording("a");
    const FileHandle b = scene.addRecording("b");
    const FileHandle c = scene.addRecording("c");
    // Same start and tag, hence the same path three times: the later runs must add their row
    // without repeating the header. Each row ends in 1, not 1, 2, 3, because each exporter saw one
    // recording.
    for (FileHandle h : {a, b, c})
        runNaming(h, "T1");
    EXPECT_EQ(scene.onlyOutput(), "sep=;\nName;Rows\na;1\nb;1\nc;1\n");

    // Another batch, another file.
    runNaming(a, "T1", {2026, 3, 9, 8, 5, 8});
    // One second more in the batch start changes the file name, so this row goes to a second file
    // and leaves the first alone.
    EXPECT_EQ(scene.outputFiles().size(), 2u);
}

TEST_F(KivExportSingleFileTest, PostAnalysisTagsRewriteOneFilePerRecording)
{
    const FileHandle a = scene.addRecording("a");
    // "runPA2" contains "PA", so both runs write to the same per-recording file. The second must
    // replace the first; appending would give the row twice.
    runNaming(a, "runPA2");
    runNaming(a, "runPA2");
    EXPECT_EQ(scene.onlyOutput(), "sep=;\nName;Rows\na;1\n");
}

TEST_F(KivExportSingleFileTest, AFolderThatCannotBeWrittenIsAFailureNotASilentSkip)
{
    const FileHandle a = scene.addRecording("a");
    // The parent of this folder is a regular file, so the folder cannot be created whatever rights
    // the user running the test has.
    const std::wstring blocked = (scene.output.makeFile("file") / "below").wstring();
    NamingExport exporter;
    EXPECT_THROW(exporter.run(scene.manager, a, blocked, {2026, 3, 9, 8, 5, 7}, "T1", {}), ExportFile::CannotWrite);
    NamingIndividual individual(true);
    EXPECT_THROW(individual.run(scene.manager, a, blocked, {}, "T1", {}), ExportFile::CannotWrite);
}

TEST_F(KivExportSingleFileTest, ARunThatBreaksLeavesTheEarlierFileWhole)
{
    const FileHandle a = scene.addRecording("a");
    const FileHandle b = scene.addRecording("b");
    runNaming(a, "T1");
    const std::string before = scene.onlyOutput();
    // Same start and tag as the first run, so this one aims at the file that already holds a's
    // row. The comparison below also catches a leftover temporary, since onlyOutput() returns a
    // message instead of the text when it finds more than one file.
    EXPECT_THROW(runNaming(b, "T1", {2026, 3, 9, 8, 5, 7}, true), std::runtime_error);
    // Neither half of b's run nor its temporary is left behind.
    EXPECT_EQ(scene.onlyOutput(), before);

    // A first run that breaks leaves no file at all.
    EXPECT_THROW(runNaming(b, "T2", {2026, 3, 9, 8, 5, 7}, true), std::runtime_error);
    // The one file is still that of tag T1; T2 has a path of its own and must not appear.
    EXPECT_EQ(scene.outputFiles().size(), 1u);
}

TEST_F(KivExportSingleFileTest, PerRecordingFilesWithAndWithoutTheSeparatorLine)
{
    const FileHandle a = scene.addRecording("a");
    const std::wstring out = scene.output.path().wstring();
    NamingIndividual withLine(true);
    withLine.run(scene.manager, a, out, {}, "T1", {});
    EXPECT_EQ(test::readFile(scene.output.path() / "a-VALI-T1-Names.csv"), "sep=;\nName;Length\na;1\n");

    // The event and 15-second epoch files start with their comma-separated titles.
    NamingIndividual withoutLine(false);
    withoutLine.run(scene.manager, a, out, {}, "T2", {});
    EXPECT_EQ(test::readFile(scene.output.path() / "a-VALI-T2-Names.csv"), "Name,Length\na,1\n");

    // Without rows no file is made; without titles no title line, not even an empty one.
    NamingIndividual empty(true);
    empty.withRows = false;
    empty.run(scene.manager, a, out, {}, "T3", {});
    NamingIndividual untitled(true);
    // The titles are set in the constructor, so they have to be cleared between construction and
    // run().
    untitled.columnTitles.clear();
    untitled.run(scene.manager, a, out, {}, "T4", {});
    EXPECT_FALSE(std::filesystem::exists(scene.output.path() / "a-VALI-T3-Names.csv"));
    EXPECT_EQ(test::readFile(scene.output.path() / "a-VALI-T4-Names.csv"), "sep=;\na;1\n");

    // A streamed file is made even when no row follows its titles.
    TitlesOnlyRaw raw;
    // Unlike the export without rows above, this one has no hasRows() override to hold the file
    // back, and its writeRawRows() adds nothing, so the separator line and titles are the whole
    // content.
    raw.run(scene.manager, a, out, {}, "T5", {});
    EXPECT_EQ(test::readFile(scene.output.path() / "a-VALI-T5-Raw.csv"), "sep=;\nSample;X\n");
}

}  // namespace
}  // namespace kiv
