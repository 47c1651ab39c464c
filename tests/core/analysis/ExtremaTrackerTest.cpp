#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/ExtremaTracker.h"

namespace kiv {
namespace {

// Step detection windows at 10 samples per second.
constexpr std::int32_t kHalfSecond = 5, kStepAmplitude = 22, kCycleMinimum = 6, kCycleMaximum = 60,
                       kMinimumSpacing = 3;

struct Cycle {
    int rise;
    int fall;
    int amplitude;
};

// From a low of 100, each cycle rises to its peak and falls back; a slow rise follows so that
// no window reaches the end of the series.
std::vector<std::uint16_t> cycles(const std::vector<Cycle>& shape)
{
    std::vector<std::uint16_t> s{100};
    for (const Cycle& c : shape) {
        for (int j = 1; j <= c.rise; ++j)
            s.push_back(static_cast<std::uint16_t>(100 + c.amplitude * j / c.rise));
        for (int j = 1; j <= c.fall; ++j)
            s.push_back(static_cast<std::uint16_t>(100 + c.amplitude - c.amplitude * j / c.fall));
    }
    for (int j = 1; j <= 20; ++j)
        s.push_back(static_cast<std::uint16_t>(100 + j));
    return s;
}

ExtremaTracker paired(const std::vector<std::uint16_t>& s, bool& extend)
{
    ExtremaTracker t;
    t.load(s, 0, static_cast<std::uint32_t>(s.size() - 1));
    t.pairCycles(s, kHalfSecond, kStepAmplitude, kCycleMinimum, kCycleMaximum, kMinimumSpacing, extend);
    return t;
}

TEST(ExtremaTracker, LoadFindsInnerExtremaWithPlateaus)
{
    //                                 0  1  2  3  4  5  6  7  8  9
    const std::vector<std::uint16_t> s{1, 2, 5, 5, 5, 3, 3, 3, 6, 4};
    ExtremaTracker t;
    t.load(s, 0, 9);
    EXPECT_EQ(t.maxima, (ExtremaTracker::SampleValues{{4, 5}, {8, 6}}));
    EXPECT_EQ(t.maximaPlateaus.at(4), 2u);  // a flat top is kept at its last sample
    EXPECT_EQ(t.minima, (ExtremaTracker::SampleValues{{5, 3}}));  // a flat bottom at its first
    EXPECT_EQ(t.workingMaxima, t.maxima);
    EXPECT_EQ(t.workingMinima, t.minima);
    EXPECT_EQ(t.firstSample, 0u);
    EXPECT_EQ(t.lastSample, 9u);

    t.load(s, 2, 5);  // the interval's ends are never extrema
    EXPECT_EQ(t.maxima, (ExtremaTracker::SampleValues{{4, 5}}));
    EXPECT_TRUE(t.minima.empty());
}

TEST(ExtremaTracker, MonotonicIntervalPairsNothingAndLeavesTheFlag)
{
    std::vector<std::uint16_t> s;
    for (std::uint16_t v = 0; v < 40; ++v)
        s.push_back(v);
    for (bool before : {false, true}) {
        bool extend = before;
        const ExtremaTracker t = paired(s, extend);
        EXPECT_TRUE(t.maxima.empty());
        EXPECT_TRUE(t.workingMaxima.empty());
        EXPECT_TRUE(t.workingMinima.empty());
        EXPECT_TRUE(t.cycleAmplitudes.empty());
        EXPECT_TRUE(t.runEndMarkers.empty());
        EXPECT_EQ(extend, before);
    }
}

TEST(ExtremaTracker, AmplitudeMustExceedTheStepAmplitude)
{
    for (const int amplitude : {22, 23}) {
        bool extend = false;
        const ExtremaTracker t = paired(cycles({{5, 5, amplitude}}), extend);
        // A run of one cycle keeps no minimum: it becomes the run's end marker.
        EXPECT_TRUE(t.workingMinima.empty()) << amplitude;
        EXPECT_TRUE(t.workingMaxima.empty()) << amplitude;
        EXPECT_EQ(t.runEndMarkers.size(), amplitude > kStepAmplitude ? 1u : 0u) << amplitude;
        if (amplitude > kStepAmplitude) {
            EXPECT_EQ(t.runEndMarkers.front(), 10u);
            EXPECT_EQ(t.cycleAmplitudes.at(10), amplitude);
        }
    }
}

TEST(ExtremaTracker, MinimaMustBeFurtherApartThanTheShortestCycleAndCloserThanTheLongest)
{
    struct Case {
        Cycle second;
        bool accepted;
    };
    // The second cycle's minimum lies rise + fall samples after the first.
    for (const Case& c : {Case{{3, 3, 40}, false}, Case{{3, 4, 40}, true}, Case{{29, 30, 40}, true},
                          Case{{30, 30, 40}, false}}) {
        const int d = c.second.rise + c.second.fall;
        bool extend = false;
        const ExtremaTracker t = paired(cycles({{5, 5, 40}, c.second}), extend);
        ASSERT_EQ(t.runEndMarkers.size(), 1u) << d;
        EXPECT_EQ(t.runEndMarkers.back(), c.accepted ? 10u + d : 10u) << d;
        // Two accepted cycles leave the first as the run's start; one leaves nothing.
        EXPECT_EQ(t.workingMinima.size(), c.accepted ? 1u : 0u) << d;
        if (c.accepted) {
            EXPECT_EQ(t.workingMinima.begin()->first, 10u);
            EXPECT_EQ(t.workingMaxima.begin()->first, 5u);
        }
    }
}

// A series that rises (or starts flat), falls and never rises again has a maximum but no
// minimum to pair it with.
TEST(ExtremaTracker, SeriesThatNeverRiseAgainPairNothing)
{
    const std::vector<std::vector<std::uint16_t>> series{
        {100, 110, 120, 130, 140, 150, 140, 130, 120, 110, 100, 90, 80, 70, 60, 50, 40, 30},
        {150, 150, 150, 150, 150, 150, 150, 150, 140, 130, 120, 110, 100, 90, 80, 70, 60, 50}};
    for (const auto& s : series) {
        bool extend = false;
        const ExtremaTracker t = paired(s, extend);
        EXPECT_EQ(t.maxima.size(), 1u);
        EXPECT_TRUE(t.minima.empty());
        EXPECT_TRUE(t.workingMaxima.empty());
        EXPECT_TRUE(t.runEndMarkers.empty());
        EXPECT_FALSE(extend);
    }
}

TEST(ExtremaTracker, ALateMaximumClosesTheRun)
{
    // Two cycles, a long pause at the low, then two more cycles: two runs.
    std::vector<std::uint16_t> s = cycles({{5, 5, 40}, {5, 5, 40}});
    s.resize(21);
    s.insert(s.end(), 80, 100);
    const std::vector<std::uint16_t> more = cycles({{5, 5, 40}, {5, 5, 40}});
    s.insert(s.end(), more.begin() + 1, more.end());
    bool extend = false;
    const ExtremaTracker t = paired(s, extend);
    EXPECT_EQ(t.runEndMarkers, (std::vector<std::uint32_t>{20, 120}));
    EXPECT_EQ(t.workingMinima, (ExtremaTracker::SampleValues{{10, 100}, {110, 100}}));
}

}  // namespace
}  // namespace kiv
