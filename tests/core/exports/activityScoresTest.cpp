#include <gtest/gtest.h>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/exports/activityScores.h"
#include "core/exports/computeSpanAbsSumDiff.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {
namespace {

constexpr double kStride2s = (120.0 / 2.0 * 2.6 / 120.0 + 1.4) * (2.0 / 3600.0);

std::unique_ptr<KivRangeData_Stepping> stepping(std::uint32_t first, std::uint32_t last,
                                                const std::vector<std::uint32_t>& entries)
{
    auto range = std::make_unique<KivRangeData_Stepping>(RANGE_STEPPING);
    range->firstSample = first;
    range->lastSample = last;
    for (std::uint32_t s : entries)
        range->steps[s] = StepEvent{s, 0, 0.0f, 0};
    return range;
}

TEST(activityScores, StridesScoreByTheirCadence)
{
    // One second strides: 120 steps a minute, 4 MET.
    EXPECT_DOUBLE_EQ(strideActivityScore(0, 10, 10), 4.0 / 3600);
    EXPECT_DOUBLE_EQ(strideActivityScore(0, 20, 10), kStride2s);
    EXPECT_DOUBLE_EQ(sedentaryActivityScore(0, 36000, 10), 1.25);
}

TEST(activityScores, AWindowOfAWalkScoresItsShareOfTheStrides)
{
    // Five strides of two seconds at 10 samples a second.
    const auto walk = stepping(0, 99, {0, 20, 40, 60, 80});
    struct Case {
        std::uint32_t first, last;
        std::vector<std::uint32_t> entries;
        double strides;
    };
    const Case cases[] = {
        {0, 99, {0, 20, 40, 60, 80}, 5.0},
        // Cut inside strides on both sides: 40 samples, two strides' worth.
        {30, 69, {40, 60}, 2.0},
        // The last 9 samples hold no entry: the part of the last stride inside, scaled by the
        // window's length plus two samples, as the scores of earlier files were.
        {91, 99, {}, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeSteppingActivityScore(*walk, *stepping(c.first, c.last, c.entries), 10),
                    c.strides * kStride2s, 1e-12)
            << c.first;

    // A walk without entries is one stride over its whole length.
    const auto bare = stepping(0, 19, {});
    EXPECT_DOUBLE_EQ(computeSteppingActivityScore(*bare, *bare, 10), kStride2s);
}

TEST(activityScores, TheScoreOfAListSumsItsPostures)
{
    registerAnalyserRangeTypes();
    KivRangeDataList_Fast full;
    full.addRange(0, 35999, RANGE_SEDENTARY);
    full.addRange(36000, 71999, RANGE_UPRIGHT);
    full.addRange(72000, 107999, RANGE_NON_WEAR);
    EXPECT_DOUBLE_EQ(computeActivityScore(full, full), 1.25 + 1.4);
}

TEST(computeSpanAbsSumDiff, SumsTheStepsIntoEverySampleOfTheSpan)
{
    DatxDataSection_Accelerometer section;
    section.channels = {{0, 1, 3, 6, 10, 15}, {5, 5, 5, 5, 5, 5}, {9, 8, 9, 8, 9, 8}};
    std::uint32_t x = 7, y = 7, z = 7;
    computeSpanAbsSumDiff(section, 2, 2, x, y, z);
    EXPECT_EQ(std::tie(x, y, z), std::make_tuple(0u, 0u, 0u));
    computeSpanAbsSumDiff(section, 0, 5, x, y, z);
    EXPECT_EQ(std::tie(x, y, z), std::make_tuple(15u, 0u, 5u));
    // The step into the span's first sample counts.
    x = y = z = 0;
    computeSpanAbsSumDiff(section, 4, 5, x, y, z);
    EXPECT_EQ(x, 9u);

    section.settings.axes = 1;
    computeSpanAbsSumDiff(section, 0, 5, x, y, z);
    EXPECT_EQ(x, 9u);
}

}  // namespace
}  // namespace kiv
