// The stored-sector and chunk exports against small sectors and chunks written down here.

#include <gtest/gtest.h>

#include "core/exports/ExportAccelSectorData.h"
#include "core/exports/ExportAccelSectorSummary.h"
#include "core/exports/ExportDataMismatch.h"
#include "core/exports/ExportProcessedAccelData.h"
#include "core/exports/ExportProcessedAccelSummary.h"
#include "core/exports/ExportRawData_Compressed.h"
#include "core/exports/ExportRawData_Uncompressed.h"
#include "tests/core/exports/RawExportScene.h"

namespace kiv {
namespace {

// Both title texts open with the "sep=;" line, so splitLines gives two lines before the first data
// row, which is why rows are checked from lines[2] on.
constexpr const char* kSectorDataTitles = "sep=;\nSector Number;Sample index in sector;Uncompressed sample index;X;Y;Z\n";
constexpr const char* kSampleTitles = "sep=;\nTime;Uncompressed sample index;X;Y;Z\n";

// The same sectors go through three exports. A stored triplet 0, 0, n is a run marker: it takes
// one place in the sector but stands for n samples equal to the one before. The sector export
// lists it as stored, the compressed export drops its row but keeps the gap in the index, and the
// uncompressed export writes the run out.
TEST(AccelerometerExports, SectorTripletsWithARunMarker)
{
    // A run of 4 between two stored samples, then a sector too short for one triplet.
    const std::vector<test::StoredSector> sectors = {{{10, 20, 30, 0, 0, 4, 11, 21, 31}}, {{5, 6}}};
    struct Case {
        const char* key;
        std::string expected;
    };
    // The marker sits at uncompressed index 1 and covers 1 to 4, so the next stored sample has
    // index 1 + 4 = 5. At 20 samples a second that is 0.25 s, about 0.0000028935 of a day, which
    // moves the time from 46083.3958333333 to 46083.3958362269. The two-value sector adds no row
    // to these outputs.
    const Case cases[] = {
        {ExportAccelSectorData::kKey, std::string(kSectorDataTitles) + "0;0;0;10;20;30\n"
                                                                       "0;1;1;0;0;4\n"
                                                                       "0;2;5;11;21;31\n"},
        {ExportRawData_Compressed::kKey, std::string(kSampleTitles) + "46083.3958333333;0;10;20;30\n"
                                                                      "46083.3958362269;5;11;21;31\n"},
        {ExportRawData_Uncompressed::kKey, std::string(kSampleTitles) + "46083.3958333333;0;10;20;30\n"
                                                                        "46083.3958339120;1;10;20;30\n"
                                                                        "46083.3958344907;2;10;20;30\n"
                                                                        "46083.3958350694;3;10;20;30\n"
                                                                        "46083.3958356482;4;10;20;30\n"
                                                                        "46083.3958362269;5;11;21;31\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new scene for each key keeps a case from depending on what an earlier export wrote.
        test::RawExportScene scene;
        scene.setSectors(sectors);
        EXPECT_EQ(scene.runFor(c.key), c.expected);
    }
}

TEST(AccelerometerExports, ARunBeforeAnyStoredSampleRepeatsZeros)
{
    test::RawExportScene scene;
    scene.setSectors({{{0, 0, 20, 1, 2, 3}}});
    const auto lines = test::splitLines(scene.runFor(ExportRawData_Uncompressed::kKey));
    // Two title lines, 20 rows of zeros and the one stored sample. Sample n is therefore at
    // lines[n + 2], and the last repeated one, 19, at lines[21].
    ASSERT_EQ(lines.size(), 2u + 21u);
    EXPECT_EQ(lines[2], "46083.3958333333;0;0;0;0");
    EXPECT_EQ(lines[21], "46083.3958443287;19;0;0;0");
    // Sample 20 at 20 per second: one second after the start.
    EXPECT_EQ(lines[22], "46083.3958449074;20;1;2;3");

    test::RawExportScene compressed;
    compressed.setSectors({{{0, 0, 20, 1, 2, 3}}});
    // The run gets no row here but still counts: the first stored sample keeps index 20 and its
    // time one second in.
    EXPECT_EQ(compressed.runFor(ExportRawData_Compressed::kKey), std::string(kSampleTitles) + "46083.3958449074;20;1;2;3\n");
}

TEST(AccelerometerExports, WithoutSectorsOrChunksOnlyTheTitlesAreWritten)
{
    for (const char* key : {ExportAccelSectorData::kKey, ExportAccelSectorSummary::kKey, ExportProcessedAccelData::kKey,
                            ExportProcessedAccelSummary::kKey, ExportRawData_Uncompressed::kKey,
                            ExportRawData_Compressed::kKey}) {
        SCOPED_TRACE(key);
        test::RawExportScene scene;
        // Both inputs are emptied because the keys cover exports of sectors as well as exports of
        // chunks.
        scene.setSectors({});
        scene.clearChunks();
        EXPECT_EQ(test::splitLines(scene.runFor(key)).size(), 2u);
    }
}

TEST(AccelerometerExports, SectorSummaryTimesRunsAndLongestRuns)
{
    test::RawExportScene scene;
    // After its values a sector gives its start sample, its uncompressed count and its runs as
    // triplet index and length. In the first, 2 stored samples + 253 + 10 make 265, or 13.25 s at
    // 20 a second. The second has a start of 30 and a count of 40 that do not follow from its
    // single triplet or from the first sector's end, so the expected row shows that the given
    // figures are what is written.
    scene.setSectors({{{1, 2, 3, 0, 0, 253, 4, 5, 6, 0, 0, 10}, 0, 265, {{1, 253}, {3, 10}}}, {{7, 8, 9}, 30, 40}});
    EXPECT_EQ(scene.runFor(ExportAccelSectorSummary::kKey),
              "sep=;\nTime;Sector Index;Sector Start;Num compressed samples;Num uncompressed samples;"
              "Num uncompressed seconds;Num compressions;Num max compressions\n"
              "2026-03-02 09:30:00;0;0;4;265;13.25;2;1\n"
              // Sample 30 at 20 per second is 1.5 s in: rounded up.
              "2026-03-02 09:30:02;1;30;1;40;2;0;0\n");
}

TEST(AccelerometerExports, ChunkTripletsAndCompressedRecords)
{
    test::RawExportScene scene;
    scene.clearChunks();
    scene.addUncompressed(0, {1, 2, 3, 4, 5, 6});
    // A compressed chunk starting at sample 2 with 4 samples becomes two rows: the value itself at
    // index 2, then a 0;0;3 marker from index 3, since the first of the 4 is already written.
    scene.addCompressed(2, 7, 8, 9, 4);
    EXPECT_EQ(scene.runFor(ExportProcessedAccelData::kKey),
              "sep=;\nChunk Number;Sample index in chunk;Uncompressed sample index;X;Y;Z\n"
              "0;0;0;1;2;3\n"
              "0;1;1;4;5;6\n"
              "1;0;2;7;8;9\n"
              "1;1;3;0;0;3\n");
}

TEST(AccelerometerExports, ChunkSummaryOfBothKinds)
{
    test::RawExportScene scene;
    scene.header().sampleRate = 10;
    scene.clearChunks();
    AccelChunk_Uncompressed& plain = scene.addUncompressed(0, {1, 2, 3, 4, 5, 6});
    // The duration is set by hand to agree with 2 samples at 10 a second. The rates per second
    // divide by it: 3 / 0.2 = 15 for an axis and 9 / 0.2 = 45 for the total.
    plain.durationSeconds = 0.2f;
    plain.absSumDiffX = plain.absSumDiffY = plain.absSumDiffZ = 3;
    AccelChunk_Compressed& run = scene.addCompressed(25, 7, 8, 9, 4);
    run.durationSeconds = 0.4f;
    // Pitch and roll get different values so that a swap of the two columns would show: roll, 5,
    // is written before pitch, 2.
    run.orientation.pitchSegment = 2;
    run.orientation.rollSegment = 5;
    run.orientation.rollHemisphereFront = 1;
    run.varyingFraction = 0.25f;
    run.joinCompPrev = true;
    // Three different sums tell the axes apart. Over 0.4 s they give 2.5, 5 and 7.5, and the total
    // of 6 gives 15.
    run.absSumDiffX = 1;
    run.absSumDiffY = 2;
    run.absSumDiffZ = 3;
    const auto lines = test::splitLines(scene.runFor(ExportProcessedAccelSummary::kKey));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "Time;Chunk Number;Chunk Type;Start Sample;Num Uncompressed Samples;Num Uncompressed Seconds;"
              "Posture (0 - not upright, 1 - upright);Num Varying Compressions;% compression varies from median;"
              "Join Comp Prev;Join Comp Next;Roll Hemisphere (Back/Front);Roll segment;Pitch segment;"
              "Abs Sum Diff (Total);Abs Sum Diff (x);Abs Sum Diff (y);Abs Sum Diff (z);"
              "Abs Sum Diff Per Second (Total);Abs Sum Diff Per Second (x);Abs Sum Diff Per Second (y);"
              "Abs Sum Diff Per Second (z)");
    // An uncompressed chunk has no compression figures: a blank posture cell and zeros.
    EXPECT_EQ(lines[2], "2026-03-02 09:30:00;0;U;0;2;0.2; ;0;0;0;0;B;0;0;9;3;3;3;45;15;15;15");
    // Sample 25 at 10 per second is 2.5 s in: rounded up.
    EXPECT_EQ(lines[3], "2026-03-02 09:30:03;1;C;25;4;0.4;1;1;0.25;1;0;F;5;2;6;1;2;3;15;2.5;5;7.5");
}

// Without a rate no sector or chunk could be timed: the summaries fail before making a file.
TEST(AccelerometerExports, SummariesOfAHeaderWithoutRateFail)
{
    for (const char* key : {ExportAccelSectorSummary::kKey, ExportProcessedAccelSummary::kKey}) {
        SCOPED_TRACE(key);
        test::RawExportScene scene;
        scene.header().sampleRate = 0;
        // The scene's run is called directly, as there is no text to compare; the output folder is
        // then checked to make sure that the exception left no file behind.
        EXPECT_THROW(scene.run(key, scene.handle), ExportDataMismatch);
        EXPECT_TRUE(scene.outputFiles().empty());
    }
}

TEST(AccelerometerExports, OnlyThreeAxisAccelerometerRecordingsAreExported)
{
    test::RawExportScene scene;
    // Unlike a missing rate, a single axis is no error: an exception from run would fail this
    // test. Both exports must return quietly, and the folder is checked once after the two.
    scene.section().settings.axes = 1;
    for (const char* key : {ExportAccelSectorData::kKey, ExportRawData_Uncompressed::kKey})
        scene.run(key, scene.handle);
    EXPECT_TRUE(scene.outputFiles().empty());
}

}  // namespace
}  // namespace kiv
