#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/parse/AxivitySampleWriter.h"

using namespace kiv;
using Triplet = CwaBlock::Triplet;

namespace {
constexpr int kThreshold = 4;
constexpr std::uint32_t kMinimumRun = 200;  // 2 s at 100 Hz

// What the output stands for, with every run marker expanded into repeats of the triplet
// before it.
std::vector<Triplet> expand(AxivitySampleWriter& w)
{
    const auto& v = w.outputValues();
    std::vector<Triplet> out;
    for (std::size_t t = 0; t < v.size() / 3; ++t) {
        const auto run = w.runs().find(static_cast<std::uint32_t>(t));
        if (run != w.runs().end()) {
            const Triplet last = out.back();
            out.insert(out.end(), run->second, last);
        } else {
            out.push_back({v[3 * t], v[3 * t + 1], v[3 * t + 2]});
        }
    }
    return out;
}

std::vector<std::uint16_t> triplet(std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    return {x, y, z};
}
}  // namespace

TEST(AxivitySampleWriter, LongStillPeriodsBecomeRuns)
{
    struct Case {
        std::size_t still;
        std::vector<std::uint32_t> runs;  // run lengths in order
        std::size_t triplets;
    };
    const Case cases[] = {
        {600, {253, 253, 92}, 1 + 5 + 1},  // E = 600, 346, 92
        {254, {200, 53}, 1 + 3 + 1},       // 200 repeats, one still sample, 53 repeats
        {508, {253, 200, 53}, 1 + 5 + 1},
        {255, {253, 1}, 1 + 3 + 1},
        {201, {201}, 1 + 1 + 1},
        {200, {}, 1 + 200 + 1},  // not above the minimum: plain samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.still);
        AxivitySampleWriter w;
        w.reset(kThreshold, kMinimumRun, 1000);
        std::vector<Triplet> samples{{500, 500, 600}};
        for (std::size_t i = 0; i < c.still; ++i)
            samples.push_back({static_cast<std::uint16_t>(500 + i % 2), 500, 600});
        samples.push_back({700, 500, 600});
        w.writeBlock(samples, 0);
        w.finish();

        EXPECT_EQ(w.outputValues().size() / 3, c.triplets);
        std::vector<std::uint32_t> runs;
        for (const auto& [slot, length] : w.runs())
            runs.push_back(length);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(w.sampleCount(), c.still + 2);
        const auto expanded = expand(w);
        ASSERT_EQ(expanded.size(), c.still + 2);
        EXPECT_EQ(expanded.back(), (Triplet{700, 500, 600}));
    }
}

TEST(AxivitySampleWriter, StillPeriodAtTheEndIsWrittenPlainByFinish)
{
    AxivitySampleWriter w;
    w.reset(kThreshold, kMinimumRun, 1000);
    std::vector<Triplet> samples(400, Triplet{300, 300, 300});
    w.writeBlock(samples, 0);
    EXPECT_EQ(w.outputValues().size(), 3u);
    w.finish();
    EXPECT_EQ(w.outputValues().size(), 400u * 3);
    EXPECT_TRUE(w.runs().empty());
}

TEST(AxivitySampleWriter, DriftCorrectionInsertsOrRemovesAveragedSamples)
{
    // Every sample differs from the one before by far more than the threshold.
    std::vector<Triplet> block;
    for (std::uint16_t i = 0; i < 120; ++i)
        block.push_back({static_cast<std::uint16_t>(100 + 6 * i), 500, 500});

    struct Case {
        int correction;
        std::size_t triplets;
        std::vector<std::size_t> averagedAt;  // output positions of averaged samples
    };
    const Case cases[] = {
        {0, 120, {}},
        {1, 121, {61}},          // step 60: before sample 61
        {2, 122, {41, 82}},      // step 40: before samples 41 and 81
        {-1, 119, {60}},         // sample 60 taken back, 61 replaced
        {-2, 118, {40, 79}},
        {500, 121, {1}},         // step 0: one correction only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.correction);
        AxivitySampleWriter w;
        w.reset(kThreshold, kMinimumRun, 1000);
        w.writeBlock(block, c.correction);
        w.finish();
        const auto& v = w.outputValues();
        ASSERT_EQ(v.size() / 3, c.triplets);
        // Averaged samples sit between the grid of plain ones (odd offsets from 100).
        std::vector<std::size_t> averaged;
        for (std::size_t t = 0; t < v.size() / 3; ++t)
            if ((v[3 * t] - 100) % 6 != 0)
                averaged.push_back(t);
        EXPECT_EQ(averaged, c.averagedAt);
    }
}

TEST(AxivitySampleWriter, RemovalInsideAStillPeriodDropsTheLastStillSample)
{
    AxivitySampleWriter w;
    w.reset(kThreshold, kMinimumRun, 1000);
    std::vector<Triplet> block(120, Triplet{400, 400, 400});
    block[0] = {100, 100, 100};
    w.writeBlock(block, -1);
    w.finish();
    EXPECT_EQ(w.outputValues().size() / 3, 119u);
    EXPECT_EQ(triplet(w.outputValues()[0], w.outputValues()[1], w.outputValues()[2]), triplet(100, 100, 100));
}

TEST(AxivitySampleWriter, CorrectsExactlyAsManySamplesAsAsked)
{
    // 120 / 9 = 13 leaves room for nine points; only eight are corrected.
    std::vector<Triplet> block;
    for (std::uint16_t i = 0; i < 120; ++i)
        block.push_back({static_cast<std::uint16_t>(100 + 6 * i), 500, 500});
    for (int correction : {8, 20, -8, -20, 45}) {
        AxivitySampleWriter w;
        w.reset(kThreshold, kMinimumRun, 1000);
        w.writeBlock(block, correction);
        w.finish();
        EXPECT_EQ(w.sampleCount(), static_cast<std::uint64_t>(120 + correction)) << correction;
    }
}

TEST(AxivitySampleWriter, GapIsAFewStretchesOfTheSampleBefore)
{
    struct Case {
        std::uint32_t gap;
        std::size_t stillBefore;  // still samples pending when the gap comes
        std::size_t triplets;     // written for the gap
    };
    // A stretch is one plain sample and a run of up to 65,535 repeats.
    const Case cases[] = {{1, 0, 1}, {2, 0, 2}, {65'536, 0, 2}, {65'537, 0, 3}, {2 * 65'536 + 5, 0, 6}, {300, 50, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        AxivitySampleWriter w;
        w.reset(kThreshold, kMinimumRun, 0);
        const Triplet moving{500, 600, 700};
        const Triplet resting{100, 100, 100};
        std::vector<Triplet> block(10, moving);
        for (std::size_t i = 0; i < 10; ++i)
            block[i].x = static_cast<std::uint16_t>(500 + 50 * (i % 2));
        block.insert(block.end(), c.stillBefore, block.back());
        w.writeBlock(block, 0);
        const std::size_t before = w.outputValues().size() / 3;
        w.writeGap(c.gap, resting);
        // The still samples pending before the gap are written ahead of it, as samples.
        EXPECT_EQ(w.outputValues().size() / 3 - before, c.stillBefore + c.triplets);
        w.finish();
        const std::vector<Triplet> all = expand(w);
        ASSERT_EQ(all.size(), block.size() + c.gap);
        EXPECT_EQ(w.sampleCount(), all.size());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), all.begin()));
        EXPECT_TRUE(std::all_of(all.begin() + static_cast<std::ptrdiff_t>(block.size()), all.end(),
                                [&](const Triplet& t) { return t == resting; }));
    }
}

TEST(AxivitySampleWriter, RemovalTakesASampleBackWhereverItsPointFalls)
{
    // One removal in the last block: with 120 samples its point is sample 61.
    const auto moving = [](std::size_t i) { return Triplet{static_cast<std::uint16_t>(300 + 100 * (i % 2)), 500, 500}; };
    const Triplet resting{600, 600, 600};
    // A block of moving samples up to `firstStill`, resting ones from there on, or the reverse.
    const auto block = [&](std::size_t firstStill, bool movingAgainAt61 = false) {
        std::vector<Triplet> b;
        for (std::size_t i = 0; i < 120; ++i)
            b.push_back(i < firstStill || (movingAgainAt61 && i >= 61) ? moving(i) : resting);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Triplet>> blocks;
    };
    const Case cases[] = {
        {"the point on the first still sample", {block(61)}},
        {"the point on the second still sample", {block(60)}},
        {"the point on a still sample deep in a still period", {block(20)}},
        {"the point on the first moving sample after a rest written as runs", {block(0), block(0), block(0, true)}},
        {"the point on the first moving sample after a short rest", {block(40, true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxivitySampleWriter w;
        w.reset(kThreshold, kMinimumRun, 1000);
        std::size_t written = 0;
        for (std::size_t b = 0; b < c.blocks.size(); ++b) {
            w.writeBlock(c.blocks[b], b + 1 == c.blocks.size() ? -1 : 0);
            written += c.blocks[b].size();
        }
        w.finish();
        EXPECT_EQ(w.sampleCount(), written - 1);
        EXPECT_EQ(expand(w).size(), written - 1);
    }
}
