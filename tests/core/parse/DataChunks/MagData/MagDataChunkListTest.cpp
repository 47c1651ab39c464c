/*
 * Checks how magnetometer samples are divided into chunks along the run markers, and how single
 * chunks turn samples into headings and apply a calibration. Sectors are filled in directly rather
 * than loaded from bytes, then build makes the chunks and indexChunks is called before their start
 * positions are read. Headings come out in degrees and are worked out from the samples together
 * with angle series passed in by the caller.
 */
#include <gtest/gtest.h>

#include "core/parse/AccelSectorList.h"
#include "core/parse/DataChunks/MagData/MagDataChunkList.h"

namespace kiv {
namespace {

using Values = std::vector<std::uint16_t>;

// A sector given directly by its magnetometer slots and run markers.
void addSector(AccelSectorList& list, const Values& magSlots, const decltype(AccelSector::runs)& runs)
{
    AccelSector& sector = list.addSector();
    sector.magSamples = magSlots;
    sector.runs = runs;
    // The accelerometer values are only filler of matching length.
    sector.samples.assign(magSlots.size(), 100);
    sector.sampleCount = static_cast<std::uint32_t>(magSlots.size() / 3);
    for (const auto& [slot, count] : runs)
        sector.sampleCount += count - 1;
    // Comes last, once the sector's count is complete.
    list.accountSector(sector);
}

std::uint64_t total(const MagDataChunkList& list)
{
    std::uint64_t sum = 0;
    for (const auto& c : list.chunks)
        sum += c->getSampleCount();
    return sum;
}

TEST(MagDataChunkList, SplitsSamplesAlongTheRuns)
{
    AccelSectorList sectors;
    addSector(sectors, {500, 510, 520, 600, 610, 620, 0, 0, 250}, {{2, 250}});
    MagDataChunkList list;
    list.build(sectors);
    list.indexChunks();
    ASSERT_EQ(list.chunks.size(), 2u);
    EXPECT_FALSE(list.chunks[0]->isCompressed());
    // The lone sample before the run keeps its own chunk; only the sample right before the marker
    // heads the record.
    EXPECT_EQ(list.chunks[0]->samples, (Values{500, 510, 520}));
    EXPECT_TRUE(list.chunks[1]->isCompressed());
    EXPECT_EQ(list.chunks[1]->samples, (Values{600, 610, 620, 0, 0, 250}));
    EXPECT_EQ(list.chunks[1]->getSampleCount(), 251u);
    EXPECT_EQ(list.chunks[1]->headings.size(), 2u);
    EXPECT_EQ(list.chunkStarts, (std::vector<std::uint32_t>{0, 1}));
}

TEST(MagDataChunkList, RunsAtSectorStartsContinueWithoutLosingSamples)
{
    AccelSectorList sectors;
    addSector(sectors, {500, 510, 520, 600, 610, 620, 0, 0, 255}, {{2, 255}});
    addSector(sectors, {0, 0, 255, 0, 0, 40, 700, 710, 720}, {{0, 255}, {1, 40}});
    addSector(sectors, {0, 0, 9, 800, 810, 820}, {{0, 9}});
    MagDataChunkList list;
    list.build(sectors);
    // The sectors hold 257, 296 and 10 samples, and the chunks 1, 551, 10 and 1, both 563 in all.
    EXPECT_EQ(total(list), sectors.totalSamples);
    ASSERT_EQ(list.chunks.size(), 4u);
    EXPECT_EQ(list.chunks[1]->samples, (Values{600, 610, 620, 0, 0, 255 + 255 + 40}));
    // The run at the third sector's start repeats the sample before it, which leaves its chunk.
    EXPECT_EQ(list.chunks[2]->samples, (Values{700, 710, 720, 0, 0, 9}));
    EXPECT_EQ(list.chunks[3]->samples, (Values{800, 810, 820}));
}

TEST(MagDataChunkList, NoRunsGiveOneUncompressedChunk)
{
    AccelSectorList sectors;
    addSector(sectors, {500, 510, 520, 501, 511, 521}, {});
    addSector(sectors, {502, 512, 522}, {});
    MagDataChunkList list;
    list.build(sectors);
    ASSERT_EQ(list.chunks.size(), 1u);
    EXPECT_EQ(list.chunks[0]->getSampleCount(), 3u);
}

// The only slot is 0, so markers at 4 and 7 repeat nothing. The helper still counts them, 1 + 29 +
// 8 = 38, which is why the expected total is a plain 1.
TEST(MagDataChunkList, MarkersBeyondTheMagnetometerSlotsAreIgnored)
{
    AccelSectorList sectors;
    addSector(sectors, {500, 510, 520}, {{4, 30}, {7, 9}});
    MagDataChunkList list;
    list.build(sectors);
    EXPECT_EQ(total(list), 1u);
}

struct HeadingCase {
    const char* name;
    Values sample;
    float elevationX, rotationX, rotationY;
    float heading;
};

TEST(MagChunk_Uncompressed, HeadingOfALevelDevice)
{
    // Codes are taken relative to 512. With the x axis tilted by 1.2 radians z takes the place of
    // x, and equal readings on y and z give 45 degrees.
    const std::vector<HeadingCase> cases = {
        {"no field", {512, 512, 512}, 0, 0, 0, 0.0f},
        {"field along x", {612, 512, 512}, 0, 0, 0, 0.0f},
        {"field along y", {512, 612, 512}, 0, 0, 0, 90.0f},
        {"x axis vertical: z points ahead", {512, 612, 612}, 1.2f, 0, 0, 45.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MagChunk_Uncompressed chunk;
        chunk.appendVector(c.sample);
        const std::vector<float> ex{c.elevationX}, rx{c.rotationX}, zero{0.0f}, ry{c.rotationY};
        // A window of 1 leaves the sample unsmoothed.
        chunk.computeHeading(ex, rx, zero, zero, ry, 1);
        ASSERT_EQ(chunk.headings.size(), 1u);
        EXPECT_NEAR(chunk.headings[0], c.heading, 1e-4);
    }
}

TEST(MagChunk_Uncompressed, HeadingSmoothsOverHalfTheWindowAndToleratesShortAngleSeries)
{
    MagChunk_Uncompressed chunk;
    chunk.appendVector({612, 512, 512, 612, 512, 512, 512, 712, 512});
    const std::vector<float> zeros(2, 0.0f);
    chunk.computeHeading(zeros, zeros, zeros, zeros, zeros, 2);
    ASSERT_EQ(chunk.headings.size(), 3u);
    // Half-window 1: the first sample sees (612, 512), (612, 512), (512, 712) around it.
    EXPECT_NEAR(chunk.headings[0], 0.0f, 1e-4);
    // Averaged with its neighbours, x and y both lie about 67 above 512, so the heading leaves 0;
    // unsmoothed, this sample would give 0.
    EXPECT_GT(chunk.headings[1], 0.0f);
    EXPECT_EQ(chunk.headings[2], 0.0f);  // no angles for it
}

TEST(MagChunk_Uncompressed, CalibrationAppliesPerAxis)
{
    MagChunk_Uncompressed chunk;
    chunk.appendVector({600, 500, 1023});
    ChunkCalibration cal;
    cal.centre = {512, 512, 512};
    cal.offset = {10, -10, 0};
    cal.gain = {2.0f, 1.0f, 1.0f};
    cal.maxCode = 1023;
    chunk.calibrate(cal);
    // On x the offset goes first, then the distance from the centre is divided by the gain: (600 -
    // 10 - 512) / 2 + 512 = 551. On z the largest code, 1023, is kept.
    EXPECT_EQ(chunk.samples, (Values{551, 510, 1023}));
}

}  // namespace
}  // namespace kiv
