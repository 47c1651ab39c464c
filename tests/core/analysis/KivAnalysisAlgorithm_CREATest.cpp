#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/analysis/DailySedentaryStats.h"
#include "core/analysis/KivAnalysisAlgorithm_CREA.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/SteppingCadence.h"
#include "core/analysis/ValidDayActivity.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/analysis/ScriptedDays.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING, N = RANGE_NON_WEAR;

KivRangeData_Stepping& addStepping(KivRangeDataList_Fast& list, std::uint32_t first, std::uint32_t last,
                                   const std::vector<std::uint32_t>& steps)
{
    list.addRange(first, last, RANGE_STEPPING);
    auto& range = dynamic_cast<KivRangeData_Stepping&>(list.range(list.findRangeIndex(first)));
    for (const std::uint32_t s : steps)
        range.steps[s].sample = s;
    return range;
}

std::vector<std::uint32_t> evenSteps(std::uint32_t first, std::uint32_t count, std::uint32_t spacing)
{
    std::vector<std::uint32_t> steps;
    for (std::uint32_t k = 0; k < count; ++k)
        steps.push_back(first + k * spacing);
    return steps;
}

DayDataCharacteristics dayOf(std::uint32_t first, std::uint32_t last, bool valid, std::uint32_t frequency = 10)
{
    DayDataCharacteristics day;
    day.firstSample = first;
    day.lastSample = last;
    day.sampleFrequency = frequency;
    day.valid = valid;
    return day;
}

TEST(CreaCadence, CadenceCountsBothLegsAndRatesAreSmoothedOverElevenStrides)
{
    registerAllRangeTypes();
    KivRangeDataList_Fast list;
    // 20 strides over 10 s: 240 steps a minute.
    KivRangeData_Stepping& even = addStepping(list, 0, 99, evenSteps(0, 20, 5));
    // Strides of 1 s, 2 s and 0.5 s (to the range's end): raw rates 120, 60 and 240, the
    // window repeating the edge rates.
    KivRangeData_Stepping& uneven = addStepping(list, 200, 234, {200, 210, 230});
    KivRangeData_Stepping& none = addStepping(list, 300, 349, {});
    computeSteppingCadence(list);

    EXPECT_FLOAT_EQ(even.cadence, 240.0f);
    EXPECT_FLOAT_EQ(even.steps.at(0).rate, 240.0f);
    EXPECT_FLOAT_EQ(uneven.steps.at(200).rate, (6 * 120.0f + 60.0f + 4 * 240.0f) / 11);
    EXPECT_FLOAT_EQ(uneven.steps.at(210).rate, (5 * 120.0f + 60.0f + 5 * 240.0f) / 11);
    EXPECT_FLOAT_EQ(uneven.steps.at(230).rate, (4 * 120.0f + 60.0f + 6 * 240.0f) / 11);
    EXPECT_FLOAT_EQ(none.cadence, 0.0f);

    KivRangeDataList_Fast steady;
    KivRangeData_Stepping& three = addStepping(steady, 0, 29, {0, 10, 20});
    computeSteppingCadence(steady);
    for (const auto& [sample, step] : three.steps)
        EXPECT_FLOAT_EQ(step.rate, 120.0f) << sample;
}

TEST(CreaValidDays, StepsAndUprightTimeOfEachValidDayUpToItsFirstStanding)
{
    registerAllRangeTypes();
    KivRangeDataList_Fast list;
    // Day 1 (raw samples at 20 Hz, list at 10): sedentary, stepping of 50 strides, upright,
    // stepping of 10 strides. The first standing still ends the day's walk: the later stepping
    // counts for nothing.
    list.addRange(0, 999, RANGE_SEDENTARY);
    addStepping(list, 1000, 1299, evenSteps(1000, 50, 6));
    list.addRange(1300, 1499, RANGE_UPRIGHT);
    addStepping(list, 1500, 1599, evenSteps(1500, 10, 10));
    // Day 2 is invalid; day 3 walks 5 strides (10 steps), stands 100 samples, then walks again.
    list.addRange(1600, 3999, RANGE_SEDENTARY);
    addStepping(list, 4000, 4049, evenSteps(4000, 5, 10));
    list.addRange(4050, 4149, RANGE_UPRIGHT);
    addStepping(list, 4150, 4199, evenSteps(4150, 5, 10));
    const std::vector<DayDataCharacteristics> days{dayOf(0, 3199, true, 20), dayOf(3200, 7999, false, 20),
                                                   dayOf(8000, 8399, true, 20)};
    TibData data;
    computeValidDayActivityAverages(days, list, data);
    EXPECT_EQ(data.validDaySteps, (100u + 10u) / 2);
    EXPECT_DOUBLE_EQ(data.validDayUprightSamples, (500.0 + 150.0) / 2);

    TibData none;
    computeValidDayActivityAverages({dayOf(0, 3199, false, 20)}, list, none);
    EXPECT_EQ(none.validDaySteps, 0u);
    EXPECT_THROW(computeValidDayActivityAverages({dayOf(40, 20, true)}, list, none), SampleRange::InvalidSampleNumber);
}

// A day summary's slot totals, summed over the day.
template <std::size_t N>
std::array<float, N> sumOfSlots(const std::vector<std::array<float, N>>& slots)
{
    std::array<float, N> sum{};
    for (const auto& slot : slots)
        for (std::size_t c = 0; c < N; ++c)
            sum[c] += slot[c];
    return sum;
}

float total(const auto& values) { return std::accumulate(values.begin(), values.end(), 0.0f); }

TEST(CreaDailySedentary, ASlotLooksHalfAnHourEitherSideOfItsQuarterHour)
{
    constexpr std::uint32_t minute = 60 * 10;
    KivRangeDataList_Fast list;
    // Five minutes seated at the start, ten minutes seated at 2 h, the last hour taken off.
    insertAll(list, {{0, 5 * minute - 1, S},
                     {5 * minute, 120 * minute - 1, U},
                     {120 * minute, 130 * minute - 1, S},
                     {130 * minute, 180 * minute - 1, U},
                     {180 * minute, 240 * minute - 1, N}});
    std::vector<std::array<float, 6>> slots(TibDaySummary::kSlots);
    fillBoutLengthSlots(list, {0, 0}, slots);
    struct Case {
        std::size_t slot;
        float shortBouts;  // seated seconds in bouts up to 30 minutes
        float nonWear;
    };
    const Case cases[] = {
        {0, 300.0f, 0.0f},      // [0, 30 min): the first half hour has no half hour before it
        {1, 0.0f, 0.0f},        // [15, 45 min): still from the slot's own start
        {2, 0.0f, 0.0f},        // [30, 60 min)
        {3, 0.0f, 0.0f},        // [15, 75 min)
        {6, 0.0f, 0.0f},        // [60, 120 min)
        {7, 600.0f, 0.0f},      // [75, 135 min): the sit after the slot's own quarter hour
        {8, 600.0f, 0.0f},      // [90, 150 min)
        {10, 600.0f, 0.0f},     // [120, 180 min)
        {11, 0.0f, 900.0f},     // [135, 195 min)
        {12, 0.0f, 1800.0f},    // [150, 210 min)
        {13, 0.0f, 2700.0f},    // [165, 225 min)
        {14, 0.0f, 3600.0f},    // [180, 240 min): reaches the last sample and ends the pass
        {15, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_FLOAT_EQ(slots[c.slot][4], c.shortBouts);
        EXPECT_FLOAT_EQ(slots[c.slot][5], c.nonWear);
        EXPECT_FLOAT_EQ(total(slots[c.slot]), c.shortBouts + c.nonWear);
    }
}

TEST(CreaDailySedentary, BoutSlotsClassTheSeatedTimeAroundThemByWholeBout)
{
    registerAllRangeTypes();
    constexpr std::uint32_t f = 10;
    constexpr std::uint32_t hour = 3600 * f;
    KivRangeDataList_Fast list;
    // A 20-hour first day (16 quarter hours missing) and a whole second day.
    insertAll(list, {{0, 4 * hour - 1, S},                        // exactly 4 h: the 2-4 h class
                     {4 * hour, 4 * hour + 999, W},               //
                     {4 * hour + 1000, 8 * hour + 1000, S},       // 4 h and 0.1 s: above 4 h
                     {8 * hour + 1001, 9 * hour - 1, U},          //
                     {9 * hour, 10 * hour - 1, N},                // non-wear
                     {10 * hour, 20 * hour - 1, S},               // to the day's last sample
                     {20 * hour, 44 * hour - 1, U}});
    TibData data;
    data.initialiseDays(DateTime(2026, 3, 2, 4, 0, 0), 2, true, false);
    AccelDataChunkList noChunks;
    computeDailySedentaryStats({dayOf(0, 20 * hour - 1, true), dayOf(20 * hour, 44 * hour - 1, true)}, noChunks, list,
                               data);

    const TibDaySummary& first = data.daySummaries[0];
    for (std::size_t slot = 0; slot < 16; ++slot)
        EXPECT_EQ(total(first.boutLengthSlots[slot]), 0.0f) << slot;
    // The range holding the day's last sample stays out of day 1's bouts but not its slots.
    EXPECT_EQ(first.boutLengths, (std::vector<float>{14400.0f, 14400.1f}));
    EXPECT_EQ(first.sortedBoutLengths, (std::vector<float>{14400.1f, 14400.0f}));
    const TibDaySummary& second = data.daySummaries[1];
    EXPECT_TRUE(second.boutLengths.empty());

    struct Case {
        const char* what;
        const TibDaySummary& day;
        std::size_t slot;
        std::array<float, 6> seconds;
    };
    const Case cases[] = {
        {"the day's first slot, half an hour from its start", first, 16, {0, 1800, 0, 0, 0, 0}},
        {"a slot within the first half hour starts at itself", first, 17, {0, 1800, 0, 0, 0, 0}},
        {"both bouts either side of the walk at 4 h, each by its whole length", first, 32, {1700, 1800, 0, 0, 0, 0}},
        {"the hour taken off", first, 54, {0, 0, 0, 0, 0, 3600}},
        {"the last slot of the table", first, 95, {2700, 0, 0, 0, 0, 0}},
        {"day 2 looks back half an hour into day 1", second, 0, {1800, 0, 0, 0, 0, 0}},
        {"and a quarter hour", second, 1, {900, 0, 0, 0, 0, 0}},
        {"then only standing", second, 2, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t k = 0; k < c.seconds.size(); ++k)
            EXPECT_FLOAT_EQ(c.day.boutLengthSlots[c.slot][k], c.seconds[k]) << k;
    }
    const auto sums = sumOfSlots(first.boutLengthSlots);
    EXPECT_FLOAT_EQ(sums[2] + sums[3] + sums[4], 0.0f);
}

TEST(CreaDailySedentary, StillSegmentsCountInTheSlotsThatSeeThem)
{
    registerAllRangeTypes();
    KivRangeDataList_Fast list;
    // 20 minutes seated at 10 a second, its still segments (raw samples at 20 a second) starting
    // at 0 and at 5 minutes; later 25 minutes seated in one still segment.
    insertAll(list, {{0, 11999, S}, {12000, 12599, U}, {12600, 27599, S}});
    auto& twoSegments = dynamic_cast<KivRangeData_Sedentary&>(list.range(0));
    twoSegments.orientationStats.sampleRate = 20;
    twoSegments.orientationStats.orientationSegments = {{0, {}}, {6000, {}}, {24000, {}}};
    auto& oneSegment = dynamic_cast<KivRangeData_Sedentary&>(list.range(2));
    oneSegment.orientationStats.orientationSegments = {{25200, {}}};

    std::vector<std::array<float, 7>> slots(TibDaySummary::kSlots);
    fillSegmentLengthSlots(list, {0, 0}, slots);
    // Slot 0 sees the first half hour: the first segment (just over 5 min) but its first sample,
    // all of the second (just over 15 min) and the first 9 minutes of the later sit, classed by
    // its whole 25 minutes.
    EXPECT_FLOAT_EQ(slots[0][1], 300.0f);
    EXPECT_NEAR(slots[0][2], 900.0f, 0.1f);
    EXPECT_FLOAT_EQ(slots[0][3], 540.0f);
    // Slot 1 sees minutes 15 to 45: the second segment's last 5 minutes and 24 minutes of the sit.
    EXPECT_FLOAT_EQ(slots[1][2], 300.0f);
    EXPECT_FLOAT_EQ(slots[1][3], 1440.0f);
    // Slot 2 sees from minute 30 on, to the list's end, which ends the pass.
    EXPECT_FLOAT_EQ(slots[2][3], 960.0f);
    EXPECT_FLOAT_EQ(total(slots[3]), 0.0f);
    EXPECT_FLOAT_EQ(total(sumOfSlots(slots)), 4439.95f);
}

TEST(CreaDailySedentary, ShortDaysAndInvertedDays)
{
    registerAllRangeTypes();
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 35999, S}});
    TibData data;
    data.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 2, true, false);
    AccelDataChunkList noChunks;
    // Under an hour: nothing.
    computeDailySedentaryStats({dayOf(0, 35998, true), dayOf(35999, 35999, true)}, noChunks, list, data);
    EXPECT_TRUE(data.daySummaries[0].boutLengths.empty());
    EXPECT_THROW(computeDailySedentaryStats({dayOf(500, 100, true)}, noChunks, list, data),
                 SampleRange::InvalidSampleNumber);
}

TEST(CreaAlgorithm, WholeDayThroughTheAnalyser)
{
    auto run = runMora(nightThenActiveDay(20));
    KivAnalyser analyser;
    analyser.runAnalysis(*run->parser, run->validator, "CREA", AlgorithmParams());
    ASSERT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
    EXPECT_LE(analyser.getAlgorithmProgress(), 0.8);
    EXPECT_DOUBLE_EQ(analyser.getAlgorithmProgress(), 0.8);
    EXPECT_EQ(analyser.mainRanges.sampleFrequency, 10);

    std::size_t stepping = 0;
    for (const auto& r : analyser.mainRanges.ranges()) {
        if (r->type != RANGE_STEPPING)
            continue;
        ++stepping;
        const auto& range = dynamic_cast<const KivRangeData_Stepping&>(*r);
        // One-second strides: about 120 steps a minute.
        EXPECT_NEAR(range.cadence, 120.0f, 15.0f);
        for (const auto& [sample, step] : range.steps)
            EXPECT_NEAR(step.rate, 120.0f, 20.0f);
    }
    EXPECT_GE(stepping, 10u);
    // The day's walk ends at its first standing, here the moment before the first stride of the
    // morning: no steps, and that moment's upright time.
    EXPECT_EQ(analyser.timeInBed.validDaySteps, 0u);
    const auto firstUpright = std::find_if(analyser.mainRanges.ranges().begin(), analyser.mainRanges.ranges().end(),
                                           [](const auto& r) { return r->type == RANGE_UPRIGHT; });
    ASSERT_NE(firstUpright, analyser.mainRanges.ranges().end());
    EXPECT_DOUBLE_EQ(analyser.timeInBed.validDayUprightSamples,
                     (*firstUpright)->lastSample - (*firstUpright)->firstSample + 1);

    // Each slot holds at most the hour it sees around its quarter hour.
    const TibDaySummary& summary = analyser.timeInBed.daySummaries.at(0);
    float sedentary = 0.0f;
    for (std::size_t slot = 0; slot < TibDaySummary::kSlots; ++slot) {
        EXPECT_LE(total(summary.boutLengthSlots[slot]), 3600.01f) << slot;
        EXPECT_LE(total(summary.intensitySlots[slot].values), 3600.01f) << slot;
        sedentary += total(summary.boutLengthSlots[slot]) - summary.boutLengthSlots[slot][5];
    }
    // The day's sedentary bouts, each second seen by the four slots whose hours hold it, by
    // fewer in the day's first and last half hour (seven quarter hours' worth fewer at most).
    // The night is still sedentary when the slots are filled and becomes primary lying afterwards.
    const float bouts = total(summary.boutLengths);
    EXPECT_LE(sedentary, 4 * bouts + 1.0f);
    EXPECT_GE(sedentary, 4 * bouts - 7 * 900.0f - 1.0f);
    const TibDay& day = analyser.timeInBed.days.at(0);
    ASSERT_TRUE(day.bedFound);
    EXPECT_NEAR(day.bedFirst, 0, 600);
    EXPECT_NEAR(day.bedLast, 7 * 36000, 600);
    EXPECT_EQ(analyser.mainRanges.range(analyser.mainRanges.findRangeIndex(3 * 36000)).type, RANGE_PRIMARY_LYING);
}

TEST(CreaAlgorithm, RefusesOtherSections)
{
    ScriptedRecording r;
    r.rate(20).sitting(kMinute);
    AnalysedRecording a(r);
    a.section().settings.axes = 1;
    KivAnalysisAlgorithm_CREA crea;
    EXPECT_EQ(a.analyse(crea), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_EQ(crea.getProgress(), 0.0);
}

}  // namespace
}  // namespace kiv::test
