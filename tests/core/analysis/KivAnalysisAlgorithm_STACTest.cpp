#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

#include "core/analysis/ExtremumTree.h"
#include "core/analysis/KivAnalysisAlgorithm_STAC.h"
#include "core/analysis/OrientationChanges.h"
#include "core/analysis/QuantileWindow.h"
#include "core/analysis/StacPostureState.h"
#include "core/parse/DataChunks/AccelChunk_Compressed.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/analysis/ScriptedDays.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT;

// The lower quartile the slow way: sort the window.
std::vector<std::uint16_t> sortedLowerQuartile(const std::vector<std::uint16_t>& x, int k)
{
    const int n = static_cast<int>(x.size());
    const auto rank = lowerQuartileRank(static_cast<std::uint32_t>(k));
    std::vector<std::uint16_t> out;
    for (int j = 0; j < n; ++j) {
        std::vector<std::uint16_t> window;
        for (int i = j - k; i <= j + k; ++i)
            window.push_back(x[std::clamp(i, 0, n - 1)]);
        std::sort(window.begin(), window.end());
        out.push_back(window[std::max<std::uint32_t>(rank, 1) - 1]);
    }
    return out;
}

TEST(StacQuantile, RankIsTheLowerQuartileOfTheWindow)
{
    // 20 Hz: 21 samples, the 5th smallest; 10 Hz: 11 samples, the 3rd smallest.
    EXPECT_EQ(lowerQuartileRank(10), 5u);
    EXPECT_EQ(lowerQuartileRank(5), 3u);
}

TEST(StacQuantile, SlidingWindowAgreesWithSortingEveryWindow)
{
    std::mt19937 random(7);
    for (const auto& [n, k, spread] : {std::tuple{200, 10, 256}, {57, 5, 4}, {3, 10, 256}, {1, 5, 256}, {40, 0, 9}}) {
        std::uniform_int_distribution<int> code(0, spread - 1);
        std::vector<std::uint16_t> x(static_cast<std::size_t>(n));
        for (auto& v : x)
            v = static_cast<std::uint16_t>(code(random));
        QuantileWindow window;
        std::vector<std::uint16_t> out;
        slidingLowerQuartile(window, static_cast<std::uint32_t>(k), x, out, 256);
        EXPECT_EQ(out, sortedLowerQuartile(x, k)) << n << " samples, k " << k;
    }
}

TEST(StacQuantile, EmptySeriesAndCodesBeyondTheScale)
{
    QuantileWindow window;
    std::vector<std::uint16_t> out{1, 2};
    slidingLowerQuartile(window, 10, {}, out, 256);
    EXPECT_TRUE(out.empty());
    // A calibrated code past the scale must not reach past the counts.
    slidingLowerQuartile(window, 1, {300, 300, 300}, out, 256);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{255, 255, 255}));
}

TEST(StacExtremumTree, PlateauStartRecordsNoTurnUntilTheDirectionIsKnown)
{
    ExtremumTree tree;
    tree.build({5, 5, 3, 7});
    ASSERT_EQ(tree.points.size(), 1u);
    EXPECT_EQ(tree.points.begin()->first, 2u);
    EXPECT_EQ(tree.points.begin()->second.kind, TurningPoint::kMinimum);

    // A turn on a plateau is placed at the plateau's first sample.
    tree.build({1, 4, 4, 4, 2, 2, 6});
    ASSERT_EQ(tree.points.size(), 2u);
    EXPECT_EQ(tree.points.at(1).kind, TurningPoint::kMaximum);
    EXPECT_EQ(tree.points.at(4).kind, TurningPoint::kMinimum);
    EXPECT_EQ(tree.largestTurn, 4);
    EXPECT_EQ(tree.smallestTurn, 2);
}

TEST(StacExtremumTree, PruningDropsOneCodeWigglesAndTheTurnBeforeThem)
{
    ExtremumTree tree;
    tree.firstValue = 128;
    tree.points = {{1, {TurningPoint::kMaximum, 130, 0}}, {2, {TurningPoint::kMinimum, 131, 0}}};
    tree.prune();
    EXPECT_TRUE(tree.pruned.empty());

    tree.build({128, 140, 139, 150, 120});
    tree.prune();
    // 139 is one code off 140: both go, and 150 is judged against the first value again.
    std::vector<std::uint32_t> kept;
    for (const auto& [index, point] : tree.pruned)
        kept.push_back(index);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{3}));
}

TEST(StacPostureLevels, LevelsFollowResolutionAndRange)
{
    for (const auto& [bits, range, enter, leave] : {std::tuple{8, 2u, 73, 96}, {10, 2u, 290, 384}, {8, 4u, 100, 112}}) {
        AccelSectionSettings settings;
        settings.bitsPerAxis = bits;
        settings.rangeG = range;
        StacPostureState state;
        setStacLevels(state, settings);
        EXPECT_EQ(state.uprightEnterLevel, enter) << bits << " bit " << range << " g";
        EXPECT_EQ(state.uprightLeaveLevel, leave) << bits << " bit " << range << " g";
    }
}

// Compressed chunks of 100 samples each, x as given, at 20 Hz.
void addCompressedChunks(AccelDataChunkList& chunks, const std::vector<std::uint16_t>& xs)
{
    chunks.settings.sampleRate = 20;
    std::uint32_t start = 0;
    for (const std::uint16_t x : xs) {
        auto chunk = std::make_unique<AccelChunk_Compressed>();
        chunk->appendRun({x, 128, 128}, 100);
        chunk->startSample = start;
        start += 100;
        chunks.chunks.push_back(std::move(chunk));
    }
    chunks.totalSamples = start;
}

TEST(StacPostures, CompressedChunksCrossTheLevelsWithHysteresis)
{
    registerAllRangeTypes();
    struct Case {
        std::vector<std::uint16_t> xs;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {{100, 72, 100}, {{0, 99, S}, {100, 199, U}, {200, 299, S}}},  // 72 stands up; 100 > 96 sits down
        {{100, 73, 100}, {{0, 299, S}}},                // 73 is not below the entry level
        {{60, 97}, {{0, 99, U}, {100, 199, S}}},        // starts upright from the first chunk
        {{60, 96, 80}, {{0, 299, U}}},                  // 96 is not above the leaving level
    };
    for (const Case& c : cases) {
        AccelDataChunkList chunks;
        addCompressedChunks(chunks, c.xs);
        KivRangeDataList_Fast main;
        main.sampleFrequency = 20;
        StacPostureState state;
        classifyStacPostures(state, chunks, main);
        EXPECT_EQ(spans(main), c.expected) << c.xs[1];
    }
}

TEST(StacPostures, ListAtAnotherFrequencyGetsNothing)
{
    registerAllRangeTypes();
    AccelDataChunkList chunks;
    addCompressedChunks(chunks, {100, 60});
    KivRangeDataList_Fast main;
    main.sampleFrequency = 10;
    StacPostureState state;
    classifyStacPostures(state, chunks, main);
    EXPECT_TRUE(main.empty());
}

// An uncompressed chunk of 8-bit 2 g samples at 20 Hz.
AccelChunk_Uncompressed chunkOf(const std::vector<AccelSample>& samples, std::uint32_t start)
{
    AccelChunk_Uncompressed chunk;
    chunk.startSample = start;
    chunk.sampleRate = 20;
    for (const AccelSample& s : samples)
        chunk.appendSample(s);
    return chunk;
}

TEST(StacOrientationChanges, EntriesMarkTheChangesOfPitchClass)
{
    // Level thigh (x 124, z +1 g: pitch a few degrees up, class 3) for 100 samples.
    const AccelSample seated{124, 128, 192};
    auto level = chunkOf(std::vector<AccelSample>(100, seated), 500);
    markChunkOrientationChanges(2.0, 256, level);
    ASSERT_EQ(level.postureTransitions.size(), 1u);
    const PostureTransition& only = level.postureTransitions.at(500);
    EXPECT_EQ(std::tie(only.changed, only.fromClass, only.toClass), std::tuple(0, 3, 3));

    // Sitting, then rising to a thigh hanging straight down (pitch above 60 degrees), then a
    // sway that turns x back and forth without leaving the class.
    std::vector<AccelSample> rise(100, seated);
    for (int i = 1; i <= 10; ++i)
        rise.push_back({static_cast<std::uint16_t>(124 - 6 * i), 128, static_cast<std::uint16_t>(192 - 6 * i)});
    rise.insert(rise.end(), 100, AccelSample{64, 128, 132});
    for (int i = 0; i < 100; ++i)
        rise.push_back({static_cast<std::uint16_t>(i % 40 < 20 ? 60 : 68), 128, 132});
    auto chunk = chunkOf(rise, 0);
    markChunkOrientationChanges(2.0, 256, chunk);
    bool rose = false;
    for (const auto& [sample, entry] : chunk.postureTransitions)
        rose = rose || (entry.changed == 1 && entry.fromClass == 3 && entry.toClass == 5);
    EXPECT_TRUE(rose);
    EXPECT_TRUE(chunk.postureTransitions.count(0));
}

TEST(StacOrientationChanges, PitchClassesBySixtyAndThirtyDegrees)
{
    for (const auto& [pitch, cls] : {std::pair{1.2, 5}, {1.0471975511966667, 5}, {0.6, 4}, {0.0, 3}, {-0.1, 2},
                                     {-0.5235987755983333, 2}, {-0.6, 1}, {-1.1, 0}})
        EXPECT_EQ(pitchClass(pitch), cls) << pitch;
}

TEST(StacAlgorithm, SitStandSitAtTheRecordingsOwnRate)
{
    for (const std::uint8_t rate : {std::uint8_t{20}, std::uint8_t{10}}) {
        ScriptedRecording r;
        // Still stretches become compressed chunks; the walks between them are sample by sample.
        r.rate(rate).sitting(10 * kMinute).walking(kMinute).standing(10 * kMinute).walking(kMinute).sitting(
            10 * kMinute);
        AnalysedRecording a(r);
        KivAnalysisAlgorithm_STAC stac;
        ASSERT_EQ(a.analyse(stac), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(stac.getProgress(), 1.0);
        EXPECT_EQ(stac.sampleFrequency, rate);
        EXPECT_EQ(a.analyser.mainRanges.sampleFrequency, rate);
        // The sample that ends a walk may read as seated for itself alone: no shortest period.
        const auto ranges = a.main();
        const std::uint32_t minute = 60u * rate;
        ASSERT_GE(ranges.size(), 3u);
        EXPECT_EQ(ranges.front(), (Span{0, 10 * minute - 1, S}));
        EXPECT_EQ(ranges.back().type, S);
        EXPECT_NEAR(ranges.back().first, 22 * minute, 2 * rate);
        EXPECT_EQ(ranges.back().last, 32 * minute - 1);
        std::uint32_t seatedBetween = 0;
        for (std::size_t i = 1; i + 1 < ranges.size(); ++i)
            seatedBetween += ranges[i].type == S ? ranges[i].last - ranges[i].first + 1 : 0;
        EXPECT_LE(seatedBetween, rate) << int{rate};
        EXPECT_EQ(a.bouts().count(), (ranges.size() - 1) / 2);
        EXPECT_EQ(a.bouts().sampleFrequency, rate);
    }
}

TEST(StacAlgorithm, RefusesOtherSectionsAndReportsNoRanges)
{
    KivAnalysisAlgorithm_STAC stac;
    ScriptedRecording r;
    r.rate(20).sitting(kMinute);
    AnalysedRecording a(r);
    a.section().settings.axes = 1;
    EXPECT_EQ(a.analyse(stac), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_TRUE(a.analyser.mainRanges.empty());
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// Primary lying of a whole range list, as (first, last) spans.
std::vector<std::pair<std::uint32_t, std::uint32_t>> primaryLying(const KivRangeDataList_Fast& list)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& r : list.ranges())
        if (r->type == RANGE_PRIMARY_LYING)
            out.emplace_back(r->firstSample, r->lastSample);
    return out;
}

TEST(StacAlgorithm, NightLiesAtItsOwnTimesAtTwentySamplesASecond)
{
    TempFolder folder;
    const auto parser = nightThenActiveDay(20).parse(folder.str() + "/", "stac");
    DatxFileValidator validator;
    validator.setValidationAlgorithm("NESS");
    validator.doValidation(*parser);
    ASSERT_EQ(validator.getStatus(), DatxFileValidator::kStatusValidated);

    KivAnalyser analyser;
    analyser.runAnalysis(*parser, validator, "STAC", AlgorithmParams());
    ASSERT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
    ASSERT_EQ(analyser.mainRanges.sampleFrequency, 20);
    const TibDay& day = analyser.timeInBed.days.at(0);
    ASSERT_TRUE(day.bedFound);
    EXPECT_EQ(day.sampleFrequency, 20);
    constexpr std::uint32_t hour = 3600 * 20;
    EXPECT_NEAR(day.bedFirst, 0, 20 * 60);
    EXPECT_NEAR(day.bedLast, 7 * hour, 20 * 60);

    // The night is primary lying where it lies, not at twice its sample numbers (which would
    // put it in the afternoon).
    const auto lying = primaryLying(analyser.mainRanges);
    ASSERT_FALSE(lying.empty());
    EXPECT_LE(lying.front().first, 60 * 20u);
    EXPECT_NEAR(lying.back().second, 7 * hour, 20 * 60);
    EXPECT_NE(analyser.mainRanges.range(analyser.mainRanges.findRangeIndex(12 * hour)).type, RANGE_PRIMARY_LYING);

    // The bed went into the user-definitions file at the list's rate and comes back the same.
    KivAnalyser again;
    again.runAnalysis(*parser, validator, "STAC", AlgorithmParams());
    ASSERT_TRUE(again.timeInBed.days.at(0).userDefined);
    EXPECT_EQ(again.timeInBed.days.at(0).userFirst, day.bedFirst);
    EXPECT_EQ(again.timeInBed.days.at(0).userLast, day.bedLast);
    EXPECT_EQ(primaryLying(again.mainRanges), lying);
}

}  // namespace
}  // namespace kiv::test
