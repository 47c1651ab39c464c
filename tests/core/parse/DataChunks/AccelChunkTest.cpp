/*
 * Checks the two kinds of accelerometer chunk on small hand-made inputs: one holds plain x, y, z
 * triples, the other holds records of a sample and the number of times it repeats. Values go in
 * through the append methods, and computeStatistics then derives the sums, the reference sample,
 * the orientation and, for compressed chunks, the reduced records. Copying, calibrating, flipping
 * and reading out channels are tested on top of that. Sample ranges are absolute and include both
 * ends, so they count from a chunk's startSample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "core/parse/DataChunks/AccelChunk_Compressed.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/CentredMovingAverage.h"

namespace kiv {
namespace {

// Rounded slightly above pi, so the orientation cases at plus and minus kPi lie just outside the
// range and still have to land in the outermost roll bins, 24 and 1.
constexpr double kPi = 3.14159265359;

using Values = std::vector<std::uint16_t>;

// A record is six values: x, y, z, two zeros and a repeat count. The count leaves out the sample
// itself, so {1, 1, 1, 0, 0, 3} stands for four samples.
AccelChunk_Compressed compressed(const Values& records, std::uint32_t start = 0)
{
    AccelChunk_Compressed c;
    c.appendVector(records);
    c.startSample = start;
    return c;
}

// With one sample there is no step to sum, and the duration is one sample period at the default
// rate of 20 per second.
TEST(AccelChunk, SingleSampleChunkStatistics)
{
    AccelChunk_Uncompressed c;
    c.appendVector({100, 120, 140});
    c.computeStatistics(AccelSectionSettings{});
    EXPECT_EQ(c.absSumDiffX + c.absSumDiffY + c.absSumDiffZ, 0u);
    EXPECT_FLOAT_EQ(c.durationSeconds, 1.0f / 20);
    EXPECT_EQ(c.referenceSample, (AccelSample{100, 120, 140}));
}

// On x the codes 100, 101, 104 make steps of 1 and 3: the plain sum is 4, the second sum drops the
// 1 and keeps 3. The reference is the mean of each axis cut to a whole number, so 305 / 3 gives
// 101.
TEST(AccelChunk, UncompressedSumsCountOnlyStepsOfTwoAsOverOne)
{
    AccelChunk_Uncompressed c;
    c.appendVector({100, 100, 100, 101, 103, 100, 104, 103, 99});
    c.computeStatistics(AccelSectionSettings{});
    EXPECT_EQ(c.absSumDiffX, 4u);
    EXPECT_EQ(c.absSumDiffOver1X, 3u);
    EXPECT_EQ(c.absSumDiffY, 3u);
    EXPECT_EQ(c.absSumDiffOver1Y, 3u);
    EXPECT_EQ(c.absSumDiffZ, 1u);
    EXPECT_EQ(c.absSumDiffOver1Z, 0u);
    EXPECT_EQ(c.referenceSample, (AccelSample{101, 102, 99}));
}

// The sums are taken many values at a time; every length, up to past the point where the
// running totals are emptied, gives what one sample after the other gives.
TEST(AccelChunk, UncompressedSumsOfEveryLengthMatchSampleBySample)
{
    std::mt19937 random(11);
    // Codes near the top of 16 bits, so that a place's running total would wrap if it were
    // not emptied in time.
    std::uniform_int_distribution<int> code(60000, 65535);
    std::uniform_int_distribution<int> step(-3, 3);
    // The long lengths matter most: 24 * 65536 / 3 + 7 is 524295 samples, and 600000 lies beyond
    // it.
    for (const std::uint32_t count : {1u, 2u, 8u, 9u, 10u, 33u, 1000u, 24u * 65536u / 3u + 7u, 600000u}) {
        SCOPED_TRACE(count);
        Values v(3 * std::size_t{count});
        for (std::size_t j = 0; j < v.size(); ++j)
            v[j] = static_cast<std::uint16_t>(j < 3 || j % 7 == 0 ? code(random) : std::clamp(v[j - 3] + step(random), 60000, 65535));
        // The totals need 64 bits: 600000 samples near 65535 add up to about 39 thousand million,
        // far past 32 bits.
        std::uint64_t total[3] = {};
        std::uint32_t steps[3] = {};
        std::uint32_t over[3] = {};
        for (std::size_t j = 0; j < v.size(); ++j) {
            total[j % 3] += v[j];
            if (j < 3)
                continue;
            const auto d = static_cast<std::uint32_t>(std::abs(int{v[j]} - int{v[j - 3]}));
            steps[j % 3] += d;
            over[j % 3] += d >= 2 ? d : 0;
        }
        AccelChunk_Uncompressed c;
        c.appendVector(v);
        AccelSectionSettings settings;
        settings.axes = 3;
        c.computeStatistics(settings);
        EXPECT_EQ(c.absSumDiffX, steps[0]);
        EXPECT_EQ(c.absSumDiffY, steps[1]);
        EXPECT_EQ(c.absSumDiffZ, steps[2]);
        EXPECT_EQ(c.absSumDiffOver1X, over[0]);
        EXPECT_EQ(c.absSumDiffOver1Y, over[1]);
        EXPECT_EQ(c.absSumDiffOver1Z, over[2]);
        EXPECT_EQ(c.referenceSample, (AccelSample{static_cast<std::uint16_t>(total[0] / count),
                                                  static_cast<std::uint16_t>(total[1] / count),
                                                  static_cast<std::uint16_t>(total[2] / count)}));
    }
}

TEST(AccelChunk, EmptyUncompressedChunkHasStatisticsWithoutDividingByZero)
{
    AccelChunk_Uncompressed c;
    c.computeStatistics(AccelSectionSettings{});
    EXPECT_EQ(c.getSampleCount(), 0u);
}

// Neighbouring records that are equal or close merge into one reduced record, whose run grows by
// the other's samples: runs of 9 and 4 are 10 + 5 = 15 samples, hence a reduced run of 14. The
// reference is the sample held longest, and varyingFraction is the share of samples outside it: in
// "varying", 6 of 12 samples belong to 110, which gives 0.5.
TEST(AccelChunk, CompressionTypesAndReducedRecords)
{
    struct Case {
        const char* name;
        Values records;
        std::uint32_t type;
        AccelSample reference;
        Values reducedSamples;
        std::vector<std::uint32_t> reducedRuns;
        float varyingFraction;
    };
    const std::vector<Case> cases = {
        {"identical", {100, 100, 200, 0, 0, 9, 100, 100, 200, 0, 0, 4}, 0, {100, 100, 200}, {100, 100, 200}, {14}, 0.0f},
        {"nearly identical", {100, 100, 200, 0, 0, 9, 101, 100, 200, 0, 0, 4}, 1, {100, 100, 200}, {100, 100, 200}, {14}, 0.0f},
        {"varying",
         {100, 100, 200, 0, 0, 3, 110, 100, 200, 0, 0, 5, 100, 100, 200, 0, 0, 1},
         2,
         {110, 100, 200},
         {100, 100, 200, 110, 100, 200, 100, 100, 200},
         {3, 5, 1},
         0.5f},
        {"close records merge",
         {100, 100, 200, 0, 0, 9, 101, 100, 200, 0, 0, 3, 150, 100, 200, 0, 0, 1},
         2,
         {100, 100, 200},
         {100, 100, 200, 150, 100, 200},
         {13, 1},
         1.0f - 14.0f / 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccelChunk_Compressed chunk = compressed(c.records);
        chunk.computeStatistics(AccelSectionSettings{});
        EXPECT_EQ(chunk.compressionType, c.type);
        EXPECT_EQ(chunk.referenceSample, c.reference);
        EXPECT_EQ(chunk.reducedSamples, c.reducedSamples);
        EXPECT_EQ(chunk.reducedRuns, c.reducedRuns);
        EXPECT_FLOAT_EQ(chunk.varyingFraction, c.varyingFraction);
    }
}

TEST(AccelChunk, OrientationSegments)
{
    struct Case {
        double pitch, roll;
        std::uint16_t pitchSegment, rollBin, rollSegment;
        std::uint32_t front;
    };
    // The table fits bins of 15 degrees numbered from 1. A pitch of 0.3 is about 17 degrees, so
    // (90 - 17) / 15 = 4.9 falls in segment 5; a roll of -90 degrees gives 90 / 15 = 6 and so bin
    // 7. In the two outermost pitch segments the roll segment is 0.
    const std::vector<Case> cases = {
        {-kPi / 2, 0.0, 12, 13, 0, 0},      // x axis straight down: roll means nothing
        {0.0, kPi, 7, 24, 7, 1},            // folded from the back onto the front face
        {0.0, 0.0, 7, 13, 7, 0},
        {0.0, -kPi, 7, 1, 6, 1},
        {kPi / 2, 0.0, 1, 13, 0, 0},
        {0.3, -kPi / 2, 5, 7, 1, 0},
    };
    for (const auto& c : cases) {
        ChunkOrientation o;
        o.pitch = c.pitch;
        o.roll = c.roll;
        orientationToClockBin(o);
        EXPECT_EQ(o.pitchSegment, c.pitchSegment) << c.pitch << " " << c.roll;
        EXPECT_EQ(o.rollBin, c.rollBin) << c.pitch << " " << c.roll;
        EXPECT_EQ(o.rollSegment, c.rollSegment) << c.pitch << " " << c.roll;
        EXPECT_EQ(o.rollHemisphereFront, c.front) << c.pitch << " " << c.roll;
    }
}

TEST(AccelChunk, FlatSampleGivesMiddleSegments)
{
    // With 8 bits, 128 is the zero level, so only z carries a reading and both angles are exactly
    // 0.
    AccelChunk_Uncompressed c;
    c.appendVector({128, 128, 192});
    c.computeStatistics(AccelSectionSettings{});
    EXPECT_DOUBLE_EQ(c.orientation.pitch, 0.0);
    EXPECT_DOUBLE_EQ(c.orientation.roll, 0.0);
    EXPECT_EQ(c.orientation.pitchSegment, 7);
    EXPECT_EQ(c.orientation.rollBin, 13);
    EXPECT_EQ(c.orientation.rollSegment, 7);
    EXPECT_EQ(c.orientation.rollHemisphereFront, 0u);
}

// The first argument is the half-window, so 1 averages three values. At the left edge (10 + 10 +
// 20) / 3 = 13.3 gives 13, at the right (20 + 30 + 30) / 3 = 26.7 gives 27: results are rounded,
// not cut. Old contents of the output are replaced, even by an empty input.
TEST(AccelChunk, CentredMovingAverageRepeatsTheEdges)
{
    Values out;
    centredMovingAverage(1, {10, 20, 30}, out);
    EXPECT_EQ(out, (Values{13, 20, 27}));
    centredMovingAverage(0, {10, 20, 30}, out);
    EXPECT_EQ(out, (Values{10, 20, 30}));
    centredMovingAverage(5, {}, out);
    EXPECT_TRUE(out.empty());
}

// The source holds samples 10 to 14. A copy replaces what the target held, and the sector end at
// 12 is not carried over although it lies within the range.
TEST(AccelChunk, UncompressedCopyRange)
{
    AccelChunk_Uncompressed source;
    source.startSample = 10;
    source.appendVector({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5});
    source.sectorEnds = {12};
    AccelChunk_Uncompressed copy;
    copy.copyRange(source, 10, 12);
    EXPECT_EQ(copy.getSampleCount(), 3u);
    EXPECT_EQ(copy.startSample, 10u);
    EXPECT_TRUE(copy.sectorEnds.empty());
    copy.copyRange(source, 13, 14);
    EXPECT_EQ(copy.samples, (Values{4, 4, 4, 5, 5, 5}));

    // One range starts before the source, one ends after it and one is reversed.
    for (const auto& [first, last] : {std::pair{9u, 12u}, std::pair{12u, 15u}, std::pair{12u, 11u}})
        EXPECT_THROW(copy.copyRange(source, first, last), AccelChunk::InvalidChunkCopy);
    EXPECT_THROW(copy.copyRange(AccelChunk_Uncompressed{}, 0, 0), AccelChunk::InvalidChunkCopy);
    EXPECT_THROW(copy.copyRange(compressed({1, 1, 1, 0, 0, 3}), 0, 0), AccelChunk::InvalidChunkCopy);
    // The refused copies left the target's earlier samples in place.
    EXPECT_EQ(copy.samples, (Values{4, 4, 4, 5, 5, 5}));
}

TEST(AccelChunk, CompressedCopyRangeCoversExactlyTheRange)
{
    // Samples 100-104 are A, 105-109 B, 110-111 C.
    AccelChunk_Compressed source = compressed({90, 90, 90, 0, 0, 4, 150, 150, 150, 0, 0, 4, 91, 90, 90, 0, 0, 1}, 100);
    // The reduced runs exist only after the statistics are computed, and the copies below are
    // expected to trim them too.
    source.computeStatistics(AccelSectionSettings{});
    struct Case {
        std::uint32_t first, last;
        Values raw;
        std::vector<std::uint32_t> reducedRuns;
    };
    // Range 102 to 106 takes three samples of A and two of B, so the runs become 2 and 1. Range
    // 104 to 110 keeps a single sample of A and of C, which gives runs of 0; a copy may hold such
    // a record although appendVector refuses it.
    const std::vector<Case> cases = {
        {102, 106, {90, 90, 90, 0, 0, 2, 150, 150, 150, 0, 0, 1}, {2, 1}},
        {106, 107, {150, 150, 150, 0, 0, 1}, {1}},
        {104, 110, {90, 90, 90, 0, 0, 0, 150, 150, 150, 0, 0, 4, 91, 90, 90, 0, 0, 0}, {0, 4, 0}},
        {100, 111, source.rawRecords, source.reducedRuns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        AccelChunk_Compressed copy;
        copy.copyRange(source, c.first, c.last);
        EXPECT_EQ(copy.startSample, c.first);
        EXPECT_EQ(copy.getSampleCount(), c.last - c.first + 1);
        EXPECT_EQ(copy.rawRecords, c.raw);
        EXPECT_EQ(copy.reducedRuns, c.reducedRuns);
        EXPECT_EQ(copy.getUncompressedSamples().size(), 3u * (c.last - c.first + 1));
    }
    AccelChunk_Compressed copy;
    EXPECT_THROW(copy.copyRange(source, 99, 100), AccelChunk::InvalidChunkCopy);
}

TEST(AccelChunk, CompressedDataIsChecked)
{
    AccelChunk_Compressed c;
    // In turn: not a multiple of six values, a repeat count of 0, and a value other than 0 in the
    // fourth place.
    for (const Values& bad : {Values{1, 2, 3, 0, 0}, Values{1, 2, 3, 0, 0, 0}, Values{1, 2, 3, 4, 0, 5}})
        EXPECT_THROW(c.appendVector(bad), AccelChunk_Compressed::InvalidCompressedData);
    c.appendVector({});
    EXPECT_EQ(c.getSampleCount(), 0u);
    EXPECT_EQ(std::string(AccelChunk_Compressed::InvalidCompressedData().what()), "Invalid compressed data");
    EXPECT_EQ(std::string(AccelChunk::InvalidChunkCopy().what()), "Invalid chunk copy");
}

TEST(AccelChunk, CompressedAppendValuesAddsRecordsOrContinuesTheRun)
{
    // The bounds are inclusive slots: 0 to 5 is a whole record with run 20, and 6 to 8 is a marker
    // that adds 30 to it. Run 50 plus the sample itself makes 51.
    AccelChunk_Compressed c;
    const Values slots = {7, 8, 9, 0, 0, 20, 0, 0, 30};
    c.appendValues(slots, 0, 5);
    c.appendValues(slots, 6, 8);
    c.appendValues(slots, 0, 3);  // neither a record nor a marker
    EXPECT_EQ(c.rawRecords, (Values{7, 8, 9, 0, 0, 50}));
    EXPECT_EQ(c.getSampleCount(), 51u);
}

// A record's count is a 16-bit value, so at most 65535, while this run reaches 172256 samples and
// needs several records. The statistics join them again into one reduced run, which is kept in 32
// bits.
TEST(AccelChunk, RunsLongerThanSixteenBitsContinueInNewRecords)
{
    AccelChunk_Compressed c = compressed({7, 8, 9, 0, 0, 255});
    for (int i = 0; i < 400; ++i)
        c.addToLastRun(255);
    c.addToFirstRun(70000);
    const std::uint32_t expected = 256 + 400 * 255 + 70000;
    EXPECT_EQ(c.getSampleCount(), expected);
    EXPECT_EQ(c.getUncompressedSamples().size(), 3u * expected);
    c.computeStatistics(AccelSectionSettings{});
    EXPECT_EQ(c.compressionType, AccelChunk_Compressed::kIdentical);
    EXPECT_EQ(c.reducedRuns, (std::vector<std::uint32_t>{expected - 1}));
}

// The offset is subtracted and the result held within 1 to 253: x is 255 + 2 = 257, cut to 253,
// and y is 1 - 2 = -1, raised to 1.
TEST(AccelChunk, CalibrationClampsAndLeavesRunCountsAlone)
{
    ChunkCalibration cal;
    cal.offset = {-2, 2, 0};
    AccelChunk_Uncompressed u;
    u.appendVector({255, 1, 128});
    u.calibrate(cal, AccelSectionSettings{});
    EXPECT_EQ(u.samples, (Values{253, 1, 128}));

    AccelChunk_Compressed c = compressed({255, 100, 50, 0, 0, 5});
    c.calibrate(cal, AccelSectionSettings{});
    EXPECT_EQ(c.rawRecords, (Values{253, 98, 50, 0, 0, 5}));
    EXPECT_EQ(c.referenceSample, (AccelSample{253, 98, 50}));

    // With a gain of 0 a code at the centre 128 stays, one below it goes to the lower limit and
    // one above it to the upper limit.
    ChunkCalibration zeroGain;
    zeroGain.gain = {0.0f, 0.0f, 0.0f};
    u.samples = {128, 100, 200};
    u.calibrate(zeroGain, AccelSectionSettings{});
    EXPECT_EQ(u.samples, (Values{128, 1, 253}));
}

// A flip mirrors a code within its bit width: 255 - 192 = 63 with 8 bits, 1023 - 100 = 923 with
// 10.
TEST(AccelChunk, FlipsMirrorTwoAxes)
{
    AccelChunk_Uncompressed u;
    u.appendVector({128, 128, 192});
    u.computeStatistics(AccelSectionSettings{});
    u.flipYZ(AccelSectionSettings{});
    EXPECT_EQ(u.samples, (Values{128, 127, 63}));
    EXPECT_EQ(u.referenceSample, (AccelSample{128, 127, 63}));
    EXPECT_GT(std::abs(u.orientation.roll), 3.0);

    AccelChunk_Compressed c = compressed({100, 200, 300, 0, 0, 5});
    AccelSectionSettings ten;
    ten.bitsPerAxis = 10;
    c.computeStatistics(ten);
    c.flipXY(ten);
    EXPECT_EQ(c.reducedSamples, (Values{923, 823, 300}));
    // Only the reduced samples are turned; the raw records keep the recorded direction.
    EXPECT_EQ(c.rawRecords, (Values{100, 200, 300, 0, 0, 5}));
}

TEST(AccelChunk, ChannelsOfEitherKind)
{
    AccelChunk_Uncompressed u;
    u.appendVector({1, 2, 3, 4, 5, 6});
    Values x, y, z;
    u.getChannels({true, false, true}, x, y, z);
    EXPECT_EQ(x, (Values{1, 4}));
    EXPECT_TRUE(y.empty());
    EXPECT_EQ(z, (Values{3, 6}));
    compressed({7, 8, 9, 0, 0, 2}).getChannels({false, true, false}, x, y, z);
    EXPECT_EQ(y, (Values{8, 8, 8}));
}

}  // namespace
}  // namespace kiv
