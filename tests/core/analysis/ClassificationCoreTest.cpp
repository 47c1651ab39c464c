#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/PostureRanges.h"
#include "core/analysis/SampleSmoothing.h"
#include "core/analysis/StepDetectionSettings.h"
#include "core/analysis/SteppingRanges.h"
#include "core/analysis/UprightRangeData.h"
#include "core/analysis/VbEquivalentSamples.h"
#include "tests/core/analysis/RangeListFixtures.h"

namespace kiv::test {
namespace {

using Series = std::vector<std::uint16_t>;
constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING, NW = RANGE_NON_WEAR;

TEST(ClassificationCore, CodesOfSixtyFourCountsPerG)
{
    struct Case {
        std::uint16_t raw;
        std::uint32_t fullScale, rangeG;
        std::uint16_t code;
    };
    for (const Case& c : std::vector<Case>{
             {77, 256, 2, 77},     // 8-bit 2 g samples already are codes
             {512, 1024, 2, 128},  // 0 g
             {768, 1024, 2, 192},  // 1 g
             {0, 1024, 2, 1},      // -2 g is below the scale
             {1023, 1024, 2, 253},
             {160, 256, 4, 192},  // 1 g at 4 g
             {144, 256, 8, 192},  // 1 g at 8 g
         })
        EXPECT_EQ(convertToVbCode(c.raw, c.fullScale, c.rangeG), c.code) << c.raw << " " << c.fullScale;
}

TEST(ClassificationCore, PostureSeriesLengthFitsEveryRate)
{
    // Each decimated slot a rate writes lies inside the series: ASan reports any that does not.
    struct Case {
        std::uint32_t rate;
        std::size_t n;
        std::size_t length;
    };
    for (const Case& c : std::vector<Case>{
             {10, 100, 101},  // slot 1 stays 0
             {20, 100, 51},
             {20, 101, 51},
             {40, 100, 27},  // one extra slot
             {80, 100, 14},
             {30, 101, 35},  // (101 - 2) / 3 + 1 = 34 is written: one past the legacy length 34
             {30, 99, 34},
             {50, 103, 22},
             {60, 100, 18},
             {70, 102, 16},
             {5, 100, 0},  // no ten-per-second series below 10 samples a second
         }) {
        const Series x(c.n, 64);  // -1 g: the thigh straight down
        Series out;
        makeVbEquivalentSamples(x, out, 256, 2, c.rate, false);
        ASSERT_EQ(out.size(), c.length) << c.rate << " Hz, " << c.n;
        if (out.empty())
            continue;
        EXPECT_EQ(out[0], 148);
        EXPECT_EQ(out[(c.n - 2) / (c.rate / 10) + 1], 148) << c.rate;
    }
    Series tenHz;
    makeVbEquivalentSamples(Series(5, 64), tenHz, 256, 2, 10, false);
    EXPECT_EQ(tenHz, (Series{148, 0, 148, 148, 148, 148}));
}

TEST(ClassificationCore, PostureValuesFlipUnlessInverted)
{
    Series plain, inverted;
    // 1 g along x: sedentary worn the right way round, upright worn inverted.
    makeVbEquivalentSamples(Series(4, 192), plain, 256, 2, 20, false);
    makeVbEquivalentSamples(Series(4, 191), inverted, 256, 2, 20, true);
    EXPECT_EQ(plain, (Series{0, 0, 0}));
    EXPECT_EQ(inverted, (Series{148, 148, 148}));
    // The smoothing reads its already-smoothed left neighbour: 148, 0, 148 gives 148 / 2 = 74,
    // then 74, 148, 148 gives 259 / 2 = 129 (the 0 in slot 1 is the ten-per-second gap).
    Series out;
    makeVbEquivalentSamples(Series{64, 192, 64, 64}, out, 256, 2, 10, false);
    EXPECT_EQ(out, (Series{148, 0, 74, 129, 148}));
}

TEST(ClassificationCore, RunningMeanAndOneTwoOneSmoothing)
{
    Series out;
    boxcarAverage(1, Series{0, 3, 6, 9}, out);
    EXPECT_EQ(out, (Series{3, 6, 8, 9}));  // each mean is centred one sample ahead
    boxcarAverage(5, Series{10, 20}, out);  // shorter than the window: the ends repeat
    EXPECT_EQ(out, (Series{15, 16}));
    boxcarAverage(5, Series{}, out);
    EXPECT_TRUE(out.empty());

    smoothSamples(Series{4, 8, 0, 4}, out);
    EXPECT_EQ(out, (Series{5, 5, 3, 3}));
    smoothSamples(Series{7}, out);
    EXPECT_EQ(out, (Series{7}));
}

TEST(ClassificationCore, ThresholdsAndStepWindows)
{
    EXPECT_EQ(postureThreshold(1, 150, 0.5f), 75);  // 74.5 goes to the even 74
    EXPECT_EQ(postureThreshold(1, 150, 0.3f), 46);
    EXPECT_EQ(postureThreshold(4, 150, 0.5f), 77);
    EXPECT_EQ(postureThreshold(4, 150, 0.3f), 48);
    EXPECT_EQ(minimumPeriodSamples(10.0, 10), 100u);
    EXPECT_EQ(minimumPeriodSamples(7.05, 10), 70u);
    EXPECT_EQ(minimumPeriodSamples(4294967295.0, 10), 4294967295u);  // saturates instead of wrapping

    const StepDetectionSettings ten(10), twenty(20);
    EXPECT_EQ((std::vector<int>{ten.halfSecond, ten.cycleMinimum, ten.cycleMaximum, ten.minimumSpacing}),
              (std::vector<int>{5, 6, 60, 3}));
    EXPECT_EQ((std::vector<int>{twenty.halfSecond, twenty.cycleMinimum, twenty.cycleMaximum, twenty.minimumSpacing}),
              (std::vector<int>{10, 12, 120, 6}));
}

TEST(ClassificationCore, PostureRangesSwitchOnlyBeyondTheThresholds)
{
    struct Case {
        const char* what;
        std::vector<Span> existing;
        Series averaged;
        std::vector<Span> expected;
    };
    const std::vector<Case> cases{
        {"75 and 46 never switch", {}, {10, 10, 75, 75, 76, 76, 46, 46, 45, 45},
         {{0, 3, S}, {4, 7, U}, {8, 9, S}}},
        {"a state that begins on the last sample has no range", {}, {10, 10, 10, 100}, {{0, 2, S}}},
        {"existing ranges keep their samples", {{0, 2, NW}, {6, 7, NW}}, Series(10, 100),
         {{0, 2, NW}, {3, 5, U}, {6, 7, NW}, {8, 9, U}}},
        // The classification resumes after the whole run of touching ranges, not inside it.
        {"touching existing ranges", {{4, 5, NW}, {6, 6, RANGE_STUCK}}, Series(10, 10),
         {{0, 3, S}, {4, 5, NW}, {6, 6, RANGE_STUCK}, {7, 9, S}}},
        {"nothing after a range covering everything", {{0, 9, NW}}, Series(10, 100), {{0, 9, NW}}},
    };
    for (const Case& c : cases) {
        KivRangeDataList_Fast list;
        insertAll(list, c.existing);
        classifyPostureRanges(c.averaged, list, 75, 46);
        EXPECT_EQ(spans(list), c.expected) << c.what;
    }
}

TEST(ClassificationCore, ShortPeriodsAreAbsorbed)
{
    struct Case {
        const char* what;
        std::vector<Span> in;
        std::vector<Span> expected;
    };
    const std::vector<Case> cases{
        {"101 upright samples are re-typed", {{0, 999, S}, {1000, 1100, U}, {1101, 2000, S}}, {{0, 2000, S}}},
        {"102 stay upright", {{0, 999, S}, {1000, 1101, U}, {1102, 2000, S}},
         {{0, 999, S}, {1000, 1101, U}, {1102, 2000, S}}},
        {"short sedentary within upright", {{0, 999, U}, {1000, 1050, S}, {1051, 2000, U}}, {{0, 2000, U}}},
        {"the first range is the reference and stays", {{0, 5, U}, {6, 2000, S}}, {{0, 5, U}, {6, 2000, S}}},
        {"leading non-wear is passed over", {{0, 99, NW}, {100, 1099, U}, {1100, 1150, S}, {1151, 2000, U}},
         {{0, 99, NW}, {100, 2000, U}}},
        {"both kinds in one list",
         {{0, 999, S}, {1000, 1050, U}, {1051, 2000, S}, {2001, 3000, U}, {3001, 3050, S}, {3051, 4000, U}},
         {{0, 2000, S}, {2001, 4000, U}}},
    };
    for (const Case& c : cases) {
        KivRangeDataList_Fast list;
        insertAll(list, c.in);
        absorbShortRanges(list, 100, 100);
        EXPECT_EQ(spans(list), c.expected) << c.what;
    }
}

TEST(ClassificationCore, UprightBoutsAreNumberedInOrder)
{
    KivRangeDataList_Fast list, bouts;
    list.sampleFrequency = bouts.sampleFrequency = 20;
    insertAll(list, {{0, 9, S}, {10, 19, U}, {20, 29, S}, {30, 39, U}});
    buildUprightBouts(list, bouts);
    EXPECT_EQ(spans(bouts), (std::vector<Span>{{10, 19, RANGE_UPRIGHT_BOUT}, {30, 39, RANGE_UPRIGHT_BOUT}}));
    EXPECT_EQ(dynamic_cast<const UprightRangeData&>(bouts.range(1)).boutNumber, 1);
}

// Series at ten samples a second: `lead` flat samples, then cycles of a 10-sample stride (5 up,
// 5 down, 40 high), then `tail`.
Series strides(std::size_t lead, int count, const Series& tail)
{
    Series s(lead, 100);
    for (int c = 0; c < count; ++c)
        for (int j : {1, 2, 3, 4, 5, 4, 3, 2, 1, 0})
            s.push_back(static_cast<std::uint16_t>(100 + 8 * j));
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

TEST(ClassificationCore, SteppingWithinUprightWithOneEventPerStride)
{
    registerAllRangeTypes();
    const Series smoothed = strides(50, 20, Series(100, 100));
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 49, S}, {50, 249, U}, {250, 349, S}});
    detectSteppingRanges(StepDetectionSettings(10), smoothed, list, 22);
    // Minima every 10 samples from 59; the one at the range's end is no extremum, and the last
    // accepted one (239) is the run's end marker.
    EXPECT_EQ(spans(list), (std::vector<Span>{{0, 49, S}, {50, 58, U}, {59, 238, W}, {239, 250, U}, {251, 349, S}}));
    const auto& stepping = dynamic_cast<const KivRangeData_Stepping&>(list.range(2));
    ASSERT_EQ(stepping.steps.size(), 18u);
    EXPECT_EQ(stepping.steps.begin()->first, 59u);
    EXPECT_EQ(stepping.steps.begin()->second.amplitude, 40);
}

TEST(ClassificationCore, CyclesRunningToTheEndMoveTheNextSedentaryStart)
{
    struct Case {
        const char* what;
        Series tail;
        std::uint32_t shift;
    };
    const std::vector<Case> cases{
        // A peak, a dip and a rise past the peak on the last sample: the stride goes on.
        {"a cycle runs on past the end", {108, 116, 124, 132, 140, 132, 124, 132, 148}, 2},
        {"a falling tail ends the cycles", {100, 96, 92, 88, 84}, 1},
    };
    for (const Case& c : cases) {
        Series series = strides(50, 20, c.tail);
        const auto end = static_cast<std::uint32_t>(series.size() - 1);
        series.insert(series.end(), 100, 100);
        KivRangeDataList_Fast list;
        insertAll(list, {{0, 49, S}, {50, end, U}, {end + 1, end + 100, S}});
        detectSteppingRanges(StepDetectionSettings(10), series, list, 22);
        ASSERT_GE(list.count(), 4u) << c.what;
        const KivRangeData& upright = list.range(list.count() - 2);
        const KivRangeData& sedentary = list.range(list.count() - 1);
        EXPECT_EQ(upright.type, U);
        EXPECT_EQ(upright.lastSample, end + c.shift) << c.what;
        EXPECT_EQ(sedentary.firstSample, end + 1 + c.shift) << c.what;
    }
}

TEST(ClassificationCore, ASedentarySampleTakenByTheUprightRangeBeforeItGoes)
{
    // An upright range ends a sample later than classified; a one-sample sedentary range after
    // it (left between upright and non-wear) has nothing left and is dropped, not inverted.
    Series series = strides(50, 20, {100, 96, 92, 88, 84});
    const auto end = static_cast<std::uint32_t>(series.size() - 1);
    series.insert(series.end(), 100, 100);
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 49, S}, {50, end, U}, {end + 1, end + 1, S}, {end + 2, end + 100, NW}});
    detectSteppingRanges(StepDetectionSettings(10), series, list, 22);
    EXPECT_EQ(spans(list).back(), (Span{end + 2, end + 100, NW}));
    const std::vector<Span> ranges = spans(list);
    EXPECT_EQ(ranges[ranges.size() - 2].last, end + 1);
    EXPECT_EQ(ranges[ranges.size() - 2].type, U);
}

TEST(ClassificationCore, SteppingRangesFromRunsAndTheirEvents)
{
    registerAllRangeTypes();
    // Two runs: minima 10, 20, 30 ending at marker 40; minima 100, 110 ending at marker 120. A
    // single-cycle run (marker 70) leaves no minimum and no range.
    const std::map<std::uint32_t, std::uint16_t> minima{{10, 1}, {20, 1}, {30, 1}, {100, 1}, {110, 1}};
    const std::map<std::uint32_t, std::uint16_t> amplitudes{{10, 300}, {20, 30}, {100, 40}};
    KivRangeDataList_Fast steps;
    buildSteppingRanges(minima, {40, 70, 120}, steps);
    EXPECT_EQ(spans(steps), (std::vector<Span>{{10, 39, W}, {100, 119, W}}));
    attachStepEvents(steps, amplitudes, minima);
    const auto& first = dynamic_cast<const KivRangeData_Stepping&>(steps.range(0));
    ASSERT_EQ(first.steps.size(), 3u);
    EXPECT_EQ(first.steps.at(10).amplitude, 300 & 0xFF);  // the low 8 bits
    EXPECT_EQ(first.steps.at(30).amplitude, 0);         // no amplitude recorded
    EXPECT_EQ(dynamic_cast<const KivRangeData_Stepping&>(steps.range(1)).steps.size(), 2u);
}

}  // namespace
}  // namespace kiv::test
