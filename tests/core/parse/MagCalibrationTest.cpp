/*
 * Checks magnetometer calibration on small hand-made chunks whose right answers can be worked out
 * on paper. Samples go through addChunk into a chunk list, then scanSampleRanges marks saturated
 * stretches and sets a rough offset, selectInputSamples collects points, and fitEllipsoid refines
 * offset and gains. The steps run in that order on one MagCalibration, which carries the results
 * from one to the next. The last test skips them and turns samples straight into headings with the
 * help of accelerometer data.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/parse/AccelSectorList.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/MagData/MagDataChunkList.h"
#include "core/parse/MagCalibration.h"

namespace kiv {
namespace {

using Triplet = std::array<std::uint16_t, 3>;

// The list owns the chunk, but the returned reference stays valid when more chunks are added: a
// growing vector moves the unique_ptr, not the chunk it points to.
MagChunk_Uncompressed& addChunk(MagDataChunkList& list, const std::vector<Triplet>& samples)
{
    auto chunk = std::make_unique<MagChunk_Uncompressed>();
    // Samples are stored flat as x, y, z, x, y, z, so a chunk of n samples holds 3n values.
    for (const auto& t : samples)
        chunk->samples.insert(chunk->samples.end(), t.begin(), t.end());
    // The reference has to be taken before the move, which leaves the local pointer null.
    auto& ref = *chunk;
    list.chunks.push_back(std::move(chunk));
    // The index is rebuilt after each added chunk, so the list is ready to scan as soon as this
    // returns.
    list.indexChunks();
    return ref;
}

struct ExclusionCase {
    const char* name;
    std::uint32_t margin;
    std::uint32_t count;
    std::vector<std::pair<std::uint32_t, Triplet>> outliers;
    // Parallel lists: firsts[i] and lasts[i] bound one excluded stretch, both ends included,
    // counted in samples and not in values.
    std::vector<std::uint32_t> firsts, lasts;
};

TEST(MagCalibration, ExcludesStretchesAroundSaturatedSamples)
{
    // With margin 20 a bad sample at 50 excludes 30 to 70. Bad samples at 5 and 35 give 0 to 25
    // and 15 to 55, which overlap and become 0 to 55. In the last case index 24 already lies
    // inside 0 to 25, so it does not push the end on to 44.
    const ExclusionCase cases[] = {
        {"149 is out of range", 20, 100, {{50, {149, 500, 500}}}, {30}, {70}},
        {"801 is out of range", 20, 100, {{50, {500, 500, 801}}}, {30}, {70}},
        {"150 and 800 are in range", 20, 100, {{50, {150, 800, 500}}}, {}, {}},
        {"margin cut at the start", 20, 100, {{5, {100, 500, 500}}}, {0}, {25}},
        {"margin cut at the end", 20, 100, {{95, {100, 500, 500}}}, {75}, {99}},
        {"two 30 apart merge", 20, 100, {{5, {100, 500, 500}}, {35, {900, 500, 500}}}, {0}, {55}},
        {"two far apart stay apart", 5, 100, {{10, {100, 500, 500}}, {60, {900, 500, 500}}}, {5, 55}, {15, 65}},
        {"the sample after a skip is not looked at", 20, 100,
         {{5, {100, 500, 500}}, {24, {100, 500, 500}}}, {0}, {25}},
    };
    for (const auto& c : cases) {
        // The filler 500 is well inside 150 to 800, so just the listed outliers can start a
        // stretch.
        std::vector<Triplet> samples(c.count, Triplet{500, 500, 500});
        for (const auto& [index, value] : c.outliers)
            samples[index] = value;
        MagDataChunkList list;
        auto& chunk = addChunk(list, samples);
        MagCalibration calibration;
        calibration.rangeMargin = c.margin;
        calibration.scanSampleRanges(list);
        EXPECT_EQ(chunk.excludedFirsts, c.firsts) << c.name;
        EXPECT_EQ(chunk.excludedLasts, c.lasts) << c.name;
    }
}

// The expected offset for an axis is (min + max) / 2 - 512. With x from 400 to 700 that is 550 -
// 512 = 38; a single sample of 600 is both ends and gives 88. When the one sample is saturated the
// result is -1 on each axis.
TEST(MagCalibration, ScanOffsetIsTheMidRangeLessTheCentre)
{
    struct Case {
        const char* name;
        std::vector<Triplet> samples;
        std::array<std::int32_t, 3> scanOffset;
    } cases[] = {
        {"one sample is minimum and maximum", {{600, 500, 400}}, {88, -12, -112}},
        {"no sample in range", {{100, 100, 900}}, {-1, -1, -1}},
        {"min 400 max 700 on x", {{400, 512, 512}, {700, 512, 512}}, {38, 0, 0}},
    };
    for (const auto& c : cases) {
        MagDataChunkList list;
        addChunk(list, c.samples);
        MagCalibration calibration;
        calibration.rangeMargin = 40;
        calibration.scanSampleRanges(list);
        EXPECT_EQ(calibration.scanOffset, c.scanOffset) << c.name;
    }
}

// With margin 0 the stretch shrinks to the bad sample itself, so first and last are both 1 and the
// good neighbours at 0 and 2 stay in.
TEST(MagCalibration, ZeroMarginStillAdvancesPastASaturatedSample)
{
    MagDataChunkList list;
    auto& chunk = addChunk(list, {{500, 500, 500}, {100, 500, 500}, {500, 500, 500}});
    MagCalibration calibration;
    calibration.rangeMargin = 0;
    calibration.scanSampleRanges(list);
    EXPECT_EQ(chunk.excludedFirsts, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(chunk.excludedLasts, (std::vector<std::uint32_t>{1}));
}

// Magnetometer samples of a logger turned through every direction, on an ellipsoid.
std::vector<Triplet> turnedThroughEveryDirection(std::array<double, 3> centre, std::array<double, 3> radius)
{
    std::vector<Triplet> samples;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j <= 12; ++j) {
            // Both angles step by 15 degrees, phi round the full circle and theta from pole to
            // pole, giving 24 * 13 = 312 samples. Each pole is repeated 24 times because phi has
            // no effect there.
            const double phi = i * M_PI / 12, theta = j * M_PI / 12;
            const std::array<double, 3> unit{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                             std::cos(theta)};
            Triplet t;
            for (int a = 0; a < 3; ++a)
                t[a] = static_cast<std::uint16_t>(std::lround(centre[a] + radius[a] * unit[a]));
            samples.push_back(t);
        }
    return samples;
}

// The scan already finds about 38 on x, so a fit that added its own centre on top without allowing
// for that would end near 76. The expected offsets are centre less 512, and the gains are radius /
// 256.
TEST(MagCalibration, FitRecoversTheOffsetOnceAndTheGains)
{
    MagDataChunkList list;
    // The widest axis, y, runs from 240 to 760 and x reaches 790, so the ellipsoid itself stays
    // within 150 to 800 and loses no points to saturation.
    auto samples = turnedThroughEveryDirection({550, 500, 480}, {240, 260, 230});
    samples.insert(samples.begin() + 40, Triplet{1000, 500, 500});  // saturated: excluded with its margin
    addChunk(list, samples);
    MagCalibration calibration;
    // A small margin costs few points: the bad sample at 40 takes out 38 to 42.
    calibration.rangeMargin = 2;
    calibration.scanSampleRanges(list);
    calibration.selectInputSamples(list);
    calibration.fitEllipsoid();
    ASSERT_TRUE(calibration.isFitted());
    EXPECT_NEAR(calibration.offset[0], 38, 1);
    EXPECT_NEAR(calibration.offset[1], -12, 1);
    EXPECT_NEAR(calibration.offset[2], -32, 1);
    EXPECT_NEAR(calibration.gain[0], 240.0 / 256, 0.02);
    EXPECT_NEAR(calibration.gain[1], 260.0 / 256, 0.02);
    EXPECT_NEAR(calibration.gain[2], 230.0 / 256, 0.02);
    // Applied, the ellipsoid's centre comes back to the code of zero field.
    const ChunkCalibration applied = calibration.chunkCalibration();
    EXPECT_NEAR(applied.apply(550, 0), 512, 1);
    EXPECT_NEAR(applied.apply(500, 1), 512, 1);
    EXPECT_NEAR(applied.apply(480, 2), 512, 1);
}

// Two equal points cannot define an ellipsoid. The fit must then report failure and still leave
// usable values: the mid-range offset, such as 600 - 512 = 88, and gains of 1.
TEST(MagCalibration, TooFewPointsKeepTheScanOffsetAndUnitGains)
{
    MagDataChunkList list;
    addChunk(list, {{600, 500, 400}, {600, 500, 400}});
    MagCalibration calibration;
    calibration.rangeMargin = 40;
    calibration.scanSampleRanges(list);
    calibration.selectInputSamples(list);
    calibration.fitEllipsoid();
    EXPECT_FALSE(calibration.isFitted());
    EXPECT_EQ(calibration.offset, (std::array<std::int16_t, 3>{88, -12, -112}));
    EXPECT_EQ(calibration.gain, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
}

TEST(MagCalibration, HeadingsFollowTheAccelerometerTilt)
{
    // A level logger (z up) whose field points along +x: heading 0; along +y: 90 degrees.
    AccelDataChunkList accel;
    // The rate is set before build, which turns the sectors into chunks.
    accel.settings.sampleRate = 10;
    {
        AccelSectorList sectors;
        AccelSector& sector = sectors.addSector();
        for (int i = 0; i < 40; ++i)
            sector.samples.insert(sector.samples.end(), {128, 128, 192});
        sector.sampleCount = 40;
        // The sector is accounted for after its samples and sampleCount are filled in.
        sectors.accountSector(sector);
        accel.build(sectors);
    }
    // Guards the setup: the 20 + 30 = 50 magnetometer samples below must outnumber these 40 for
    // the overrun to be tested.
    ASSERT_EQ(accel.totalSamples, 40u);
    MagDataChunkList list;
    addChunk(list, std::vector<Triplet>(20, Triplet{712, 512, 512}));
    addChunk(list, std::vector<Triplet>(30, Triplet{512, 712, 512}));  // runs past the accelerometer's samples
    // No scan or fit has run, so the headings come from the calibration's initial state.
    MagCalibration calibration;
    calibration.applyToChunks(list, accel);
    ASSERT_EQ(list.chunks[0]->headings.size(), 20u);
    EXPECT_NEAR(list.chunks[0]->headings[10], 0.0f, 1.0f);
    // Headings keep one entry per magnetometer sample, even where the accelerometer data has
    // ended.
    ASSERT_EQ(list.chunks[1]->headings.size(), 30u);
    // The absolute value leaves the turning direction open: 90 and -90 both pass.
    EXPECT_NEAR(std::fabs(list.chunks[1]->headings[5]), 90.0f, 1.0f);
}

}  // namespace
}  // namespace kiv
