/*
 * Builds chunk lists from short, hand-written slot layouts and checks how samples and runs are
 * divided among chunks, and how a range of samples is then selected. Slots are turned into bytes,
 * loaded as sectors and passed to build, which joins them into compressed and uncompressed chunks
 * across sector borders. Selecting a range comes after that and must precede reading channels,
 * since those come from the selected chunks. The rule behind most checks is that the chunks
 * together hold exactly as many samples as the sectors.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "core/parse/AccelSectorList.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "tests/core/parse/AccelSectorBytes.h"

namespace kiv {
namespace {

using test::R;
using test::S;
using test::Slot;
using Values = std::vector<std::uint16_t>;

// Three slots a sector keep the layouts readable.
AccelSectionSettings threeSlotSectors(std::uint32_t rate = 20)
{
    AccelSectionSettings s;
    s.dataBytesPerSector = 9;
    s.sampleRate = rate;
    return s;
}

// Goes through the byte form, so the sector loader finds the run markers itself. S makes a sample
// slot, and R(n) a marker that repeats the sample before it n times.
AccelSectorList sectorsOf(const std::vector<Slot>& slots, const AccelSectionSettings& settings)
{
    AccelSectorList list;
    const std::vector<std::uint8_t> bytes = test::slotBytes(slots, settings.isTenBit());
    list.loadSectorsFromBytes(bytes, {}, {}, settings);
    // The byte vector ends with this function, so the list has to let go of it before being
    // returned.
    list.detachFromBytes();
    return list;
}

std::uint64_t chunkSampleSum(const AccelDataChunkList& list)
{
    return std::accumulate(list.chunks.begin(), list.chunks.end(), std::uint64_t{0},
                           [](std::uint64_t sum, const auto& c) { return sum + c->getSampleCount(); });
}

// Kind and sample count of each chunk, e.g. "C257 U3".
std::string layout(const AccelDataChunkList& list)
{
    std::string out;
    for (const auto& c : list.chunks) {
        if (!out.empty())
            out += ' ';
        out += c->isCompressed() ? 'C' : 'U';
        out += std::to_string(c->getSampleCount());
    }
    return out;
}

// Six clearly different samples, so that slots next to each other do not look like a still period
// unless a marker says so. B has x and y at the 8-bit centre.
const Slot P = S(60, 70, 80), Q = S(90, 60, 70), T = S(70, 90, 60), A = S(200, 30, 40), B = S(128, 128, 192),
           C = S(180, 40, 50);

TEST(AccelDataChunkList, BuildsChunksFromRunLayouts)
{
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        std::uint32_t rate;
        std::uint32_t sectorBytes;
        std::string layout;
    };
    // Letters stand for the chunk kind, numbers for its samples. In "lone last sample joins the
    // run" P, Q and T stay apart, while A, B, 250 repeats and C make 253. Whether a run is short
    // depends on the rate: 30 repeats at 20 per second last 1.5 seconds and are written out, as is
    // a single marker of 255 at 200 per second, about 1.3 seconds. With 12 bytes a sector holds
    // four slots.
    const std::vector<Case> cases = {
        {"no runs", {P, Q, T, A, B, C, P}, 20, 9, "U7"},
        {"run takes in one stray sample before it", {A, B, R(250)}, 20, 9, "C252"},
        {"short run is expanded into samples", {P, Q, T, A, B, R(30)}, 20, 9, "U35"},
        {"lone last sample joins the run", {P, Q, T, A, B, R(250), C}, 20, 9, "U3 C253"},
        {"short run followed by a full marker stays a run", {P, Q, T, A, B, R(255), R(10), C, P}, 200, 12, "U3 C267 U2"},
        {"short run alone is expanded", {P, Q, T, A, B, R(255), C, P, Q}, 200, 12, "U263"},
        {"run crossing a sector boundary", {P, B, R(255), R(255), R(100), Q}, 20, 9, "C613"},
        {"run at a sector start takes in one stray sample", {P, Q, T, A, C, B, R(250), Q, T}, 20, 9, "U4 C252 U2"},
        {"recording starting with runs", {R(255), R(10), A}, 20, 9, "C266"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccelSectionSettings settings = threeSlotSectors(c.rate);
        settings.dataBytesPerSector = c.sectorBytes;
        const AccelSectorList sectors = sectorsOf(c.slots, settings);
        AccelDataChunkList list;
        list.build(sectors);
        EXPECT_EQ(layout(list), c.layout);
        // The totals are compared besides the layout because a stray sample taken into a run
        // changes its value but must not change the count.
        EXPECT_EQ(list.totalSamples, sectors.totalSamples);
        EXPECT_EQ(chunkSampleSum(list), sectors.totalSamples);
        EXPECT_DOUBLE_EQ(list.getProgress(), 1.0);
    }
}

TEST(AccelDataChunkList, RunStartingASectorExtendsTheOpenRun)
{
    // The run of B goes on through the whole next sector: no sample may be lost.
    const AccelSectorList sectors = sectorsOf({P, B, R(255), R(255), R(255), R(7), Q, T, A}, threeSlotSectors());
    AccelDataChunkList list;
    list.build(sectors);
    ASSERT_EQ(sectors.totalSamples, 1u + 1 + 255 * 3 + 7 + 3);
    EXPECT_EQ(chunkSampleSum(list), sectors.totalSamples);
    // The cast holds because the run takes in the stray sample P and thereby becomes the first
    // chunk.
    const auto& run = static_cast<const AccelChunk_Compressed&>(*list.chunks[0]);
    EXPECT_EQ(run.getSampleCount(), 2u + 255 * 3 + 7);
}

// The sectors end at samples 2, 5 and 257. Each end is filed under the chunk that contains that
// sample, not under the chunk where the sector began: the second sector starts with A in chunk 0,
// yet its end, 5, belongs to chunk 1, which covers samples 4 to 255.
TEST(AccelDataChunkList, IndexesChunksAndMapsSectors)
{
    const AccelSectorList sectors = sectorsOf({P, Q, T, A, C, B, R(250), Q, T}, threeSlotSectors());
    AccelDataChunkList list;
    list.build(sectors);
    ASSERT_EQ(layout(list), "U4 C252 U2");
    EXPECT_EQ(list.chunkStarts, (std::vector<std::uint32_t>{0, 4, 256}));
    EXPECT_EQ(list.uncompressedSampleTotal, 6u);
    EXPECT_EQ(list.reducedRunTotal, 1u);
    EXPECT_EQ(list.chunks[0]->sectorEnds, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(list.chunks[1]->sectorEnds, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(list.chunks[1]->sectorIndices, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(list.chunks[2]->sectorEnds, (std::vector<std::uint32_t>{257}));
}

TEST(AccelDataChunkList, InvalidSectorMarksItsChunk)
{
    AccelSectorList sectors;
    const auto bytes = test::slotBytes({P, Q, T, A, B, C}, false);
    sectors.loadSectorsFromBytes(bytes, {true, false}, {0, 1}, threeSlotSectors());
    AccelDataChunkList list;
    list.build(sectors);
    // Both sectors flow into a single chunk, so one flagged sector marks the samples of the other
    // as well.
    ASSERT_EQ(list.chunks.size(), 1u);
    EXPECT_TRUE(list.chunks[0]->containsInvalidData);
}

// The still samples on both sides of the two moving ones differ by a single code on x, 128 against
// 129, and the two runs are linked. The chunk between them remembers the sample of the run on
// either side.
TEST(AccelDataChunkList, LinksNeighbouringRuns)
{
    AccelSectionSettings s;
    s.dataBytesPerSector = 12;
    const AccelSectorList sectors = sectorsOf({P, B, R(250), Q, T, A, S(129, 128, 192), R(250), P}, s);
    AccelDataChunkList list;
    list.build(sectors);
    ASSERT_EQ(layout(list), "C252 U2 C253");
    const auto& first = static_cast<const AccelChunk_Compressed&>(*list.chunks[0]);
    const auto& between = static_cast<const AccelChunk_Uncompressed&>(*list.chunks[1]);
    const auto& second = static_cast<const AccelChunk_Compressed&>(*list.chunks[2]);
    EXPECT_TRUE(first.joinCompNext);
    EXPECT_TRUE(second.joinCompPrev);
    EXPECT_EQ(between.prevCompressedSample, B.sample);
    EXPECT_EQ(between.nextCompressedSample, (AccelSample{129, 128, 192}));
}

// Shares one recording of 258 samples: 0 to 3 are uncompressed, 4 to 255 are one run, and 256 to
// 257 are uncompressed again. The layout is asserted here because the tests rely on these borders;
// if it fails, the test body is not run.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sectors = sectorsOf({P, Q, T, A, C, B, R(250), Q, T}, threeSlotSectors());
        list.build(sectors);
        ASSERT_EQ(layout(list), "U4 C252 U2");
    }
    AccelSectorList sectors;
    AccelDataChunkList list;
};

TEST_F(SelectionTest, WholeRecordingSelectsEveryChunk)
{
    // The end of a range is included, hence the minus one.
    list.selectSampleRange(0, list.totalSamples - 1);
    EXPECT_EQ(list.getSelectedChunkCount(), 3u);
    EXPECT_EQ(list.selectedSampleCount, 258u);
    Values x, y, z;
    list.getChannels(x, y, z);
    ASSERT_EQ(x.size(), 258u);
    EXPECT_EQ((AccelSample{x[0], y[0], z[0]}), P.sample);
    EXPECT_EQ((AccelSample{x[3], y[3], z[3]}), A.sample);
    // The stray sample C before the run was taken into it.
    EXPECT_EQ((AccelSample{x[4], y[4], z[4]}), B.sample);
    EXPECT_EQ((AccelSample{x[255], y[255], z[255]}), B.sample);
    EXPECT_EQ((AccelSample{x[257], y[257], z[257]}), T.sample);
}

// The range takes the last sample of chunk 0, the whole of chunk 1 and the first of chunk 2: 1 +
// 252 + 1 = 254. Columns that are not asked for stay empty.
TEST_F(SelectionTest, RangeAcrossChunksGivesPartialCopiesAndWantedColumns)
{
    list.selectSampleRange(3, 256);
    EXPECT_EQ(list.getSelectedChunkCount(), 3u);
    EXPECT_EQ(list.getSelectedChunk(0).getSampleCount(), 1u);
    EXPECT_EQ(list.getSelectedChunk(1).getSampleCount(), 252u);
    EXPECT_EQ(list.getSelectedChunk(2).getSampleCount(), 1u);
    Values x, y, z;
    list.extractChannels({false, true, false}, list.selectedSampleCount, x, y, z);
    EXPECT_TRUE(x.empty());
    EXPECT_TRUE(z.empty());
    ASSERT_EQ(y.size(), 254u);
    EXPECT_EQ(y.front(), A.sample[1]);
    EXPECT_EQ(y[1], B.sample[1]);
    EXPECT_EQ(y.back(), Q.sample[1]);
}

// When both ends fall in the same chunk, the first and last partial copies hold the same records,
// but the selection still counts one chunk. Samples 10 to 20 are 11 in number.
TEST_F(SelectionTest, RangeInsideOneChunkGivesTwoEqualCopies)
{
    list.selectSampleRange(10, 20);
    EXPECT_EQ(list.getSelectedChunkCount(), 1u);
    const auto& first = static_cast<const AccelChunk_Compressed&>(*list.firstPartialChunk);
    const auto& last = static_cast<const AccelChunk_Compressed&>(*list.lastPartialChunk);
    EXPECT_EQ(first.rawRecords, last.rawRecords);
    EXPECT_EQ(first.getSampleCount(), 11u);
    EXPECT_EQ(first.startSample, 10u);
}

TEST_F(SelectionTest, PartialCopiesKeepTheChunkFieldsAndOnlyTheSelectedSamples)
{
    // Marks a chunk's fields the way validation and analysis leave them.
    auto& moving = static_cast<AccelChunk_Uncompressed&>(*list.chunks[0]);
    moving.state = AccelChunk::kStateNonWear;
    moving.inverted = true;
    moving.containsInvalidData = true;
    moving.orientation.pitchSegment = 7;
    moving.sampleRate = 40;
    moving.nextCompressedSample = {1, 2, 3};
    moving.postureTransitions[2] = PostureTransition{1, 100, 200};
    auto& still = static_cast<AccelChunk_Compressed&>(*list.chunks[1]);
    still.aligned = true;
    still.tolerance = 3;
    still.joinCompNext = true;

    // The fields are set before this call because it makes the partial copies. Chunk 0 gives
    // samples 1 to 3 and chunk 1 gives 4 to 9, which is six.
    list.selectSampleRange(1, 9);
    const auto& first = static_cast<const AccelChunk_Uncompressed&>(list.getSelectedChunk(0));
    EXPECT_EQ(first.samples, (Values{Q.sample[0], Q.sample[1], Q.sample[2], T.sample[0], T.sample[1], T.sample[2],
                                     A.sample[0], A.sample[1], A.sample[2]}));
    EXPECT_EQ(first.startSample, 1u);
    EXPECT_EQ(first.state, AccelChunk::kStateNonWear);
    EXPECT_TRUE(first.inverted && first.containsInvalidData);
    EXPECT_EQ(first.orientation.pitchSegment, 7);
    EXPECT_EQ(first.sampleRate, 40u);
    EXPECT_EQ(first.nextCompressedSample, (AccelSample{1, 2, 3}));
    EXPECT_EQ(first.postureTransitions.size(), 1u);
    const auto& last = static_cast<const AccelChunk_Compressed&>(list.getSelectedChunk(1));
    EXPECT_EQ(last.getSampleCount(), 6u);
    EXPECT_EQ(last.recordCount(), 1u);
    EXPECT_TRUE(last.aligned && last.joinCompNext);
    EXPECT_EQ(last.tolerance, 3u);
}

TEST_F(SelectionTest, BadRangesAndIndicesThrow)
{
    EXPECT_THROW(list.selectSampleRange(5, 4), AccelDataChunkList::InvalidChunkRangeSelection);
    EXPECT_THROW(list.selectSampleRange(0, list.totalSamples), AccelDataChunkList::InvalidChunkRangeSelection);
    EXPECT_EQ(list.getSelectedChunkCount(), 0u);
    EXPECT_THROW(list.findChunkRange(4, 3), AccelDataChunkList::InvalidChunkRangeSelection);
    // Unlike selectSampleRange, this search accepts an end past the recording and stops at the
    // last chunk.
    EXPECT_EQ(list.findChunkRange(3, 300), std::make_pair(0u, 2u));

    // Samples 6 to 257 touch only the second and third chunk. The index counts within the
    // selection, so 2 is out of range even though the list has three chunks.
    list.selectSampleRange(6, 257);
    try {
        list.getSelectedChunk(2);
        FAIL() << "no exception";
    } catch (const AccelDataChunkList::InvalidChunkIndex& e) {
        EXPECT_STREQ(e.what(), "Invalid chunk index");
    }
    // Here the index counts within the whole list, whose last chunk is 2.
    EXPECT_THROW(list.createChunkCopy(3, 0, 0), AccelDataChunkList::InvalidChunkIndex);
    EXPECT_STREQ(AccelDataChunkList::InvalidChunkRangeSelection().what(), "Invalid chunk range selection");
}

TEST(AccelDataChunkList, EmptyListHasNothingToSelect)
{
    AccelDataChunkList list;
    // With no samples even the range 0 to 0 lies outside the recording, so the search returns
    // nothing and the selection throws.
    list.build(AccelSectorList{});
    EXPECT_TRUE(list.chunks.empty());
    EXPECT_FALSE(list.findChunkRange(0, 0).has_value());
    EXPECT_THROW(list.selectSampleRange(0, 0), AccelDataChunkList::InvalidChunkRangeSelection);
    Values x, y, z;
    list.getChannels(x, y, z);
    EXPECT_TRUE(x.empty());
}

TEST(AccelDataChunkList, GeneratedRecordingKeepsEverySample)
{
    for (const bool tenBit : {false, true}) {
        SCOPED_TRACE(tenBit);
        AccelSectionSettings settings;
        settings.bitsPerAxis = tenBit ? 10 : 8;
        settings.dataBytesPerSector = tenBit ? 248 : 252;
        const auto signal = test::postureSignal(60000, 3000, 170, tenBit);
        const AccelSectorList sectors = sectorsOf(test::loggerSlots(signal), settings);
        // Checked first, so that a count that differs further down comes from building chunks and
        // not from loading sectors.
        ASSERT_EQ(sectors.flaggedSectors, 0u);
        ASSERT_EQ(sectors.totalSamples, signal.size());
        AccelDataChunkList list;
        list.build(sectors);
        EXPECT_EQ(chunkSampleSum(list), signal.size());
        EXPECT_TRUE(std::is_sorted(list.chunkStarts.begin(), list.chunkStarts.end()));
        list.selectSampleRange(0, list.totalSamples - 1);
        Values x, y, z;
        list.getChannels(x, y, z);
        EXPECT_EQ(x.size(), signal.size());
    }
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST(AccelDataChunkList, MarkerWithoutRepetitionsInAnAdoptedSectorIsASample)
{
    AccelSectorList sectors;
    AccelSector& sector = sectors.addSector();
    // The middle slot is a marker with a count of 0. The sector counts it as one sample, giving 3,
    // so the chunk has to hold three as well; treating it as a run of no length would lose one.
    sector.samples = {60, 70, 80, 0, 0, 0, 90, 91, 92};
    sector.runs = {{1, 0}};
    sector.sampleCount = 3;
    sectors.accountSector(sector);
    AccelDataChunkList list;
    list.build(sectors);
    ASSERT_EQ(list.chunks.size(), 1u);
    EXPECT_EQ(list.chunks[0]->getSampleCount(), 3u);
}

}  // namespace
}  // namespace kiv
