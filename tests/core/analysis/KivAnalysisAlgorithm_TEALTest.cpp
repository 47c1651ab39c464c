#include <gtest/gtest.h>

#include "core/analysis/KivAnalysisAlgorithm_TEAL.h"
#include "core/analysis/KivLyingAlgorithm_Default.h"
#include "core/analysis/KivNonWearAlgorithm_Default_RangeFilter.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/analysis/CodedSection.h"

namespace kiv::test {
namespace {

using P = emulator::Posture;

TEST(TealLyingPass, SidewaysLimitsFollowScaleAndRange)
{
    struct Case {
        std::uint32_t fullScale;
        std::uint32_t rangeG;
        std::uint16_t lower;
        std::uint16_t upper;
    };
    for (const Case& c : {Case{256, 2, 99, 157}, Case{256, 8, 121, 135}, Case{1024, 8, 483, 541}}) {
        EXPECT_EQ(KivLyingAlgorithm_Default::lowerLimit(c.fullScale, c.rangeG), c.lower) << c.fullScale << c.rangeG;
        EXPECT_EQ(KivLyingAlgorithm_Default::upperLimit(c.fullScale, c.rangeG), c.upper) << c.fullScale << c.rangeG;
    }
}

TEST(TealLyingPass, FifteenUnbrokenSidewaysMinutesMakeTheWholeSedentaryRangeLying)
{
    struct Case {
        const char* name;
        std::uint16_t y;
        std::size_t sideways;    // raw samples of y beyond the limit, from sample 1000
        std::size_t breakAt;     // a level sample at this offset into them; 0 for none
        bool lying;
    };
    const Case cases[] = {
        {"15 min above", 160, 9000, 0, true},
        {"15 min below", 90, 9000, 0, true},
        {"one sample short", 160, 8999, 0, false},
        {"one level sample in the middle", 160, 9000, 4500, false},
        {"on the limit is not beyond it", 157, 9000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodedSection s(20000, 128, 128, 192);
        s.set(1000, 1000 + c.sideways, 128, c.y, 192);
        if (c.breakAt != 0)
            s.set(1000 + c.breakAt, 1001 + c.breakAt, 128, 128, 192);
        insertAll(s.main(), {{0, 14999, RANGE_SEDENTARY}, {15000, 19999, RANGE_UPRIGHT}});
        KivLyingAlgorithm_Default pass;
        auto outputs = s.outputs();
        pass.detect(s.inputs(), outputs);
        const int first = c.lying ? RANGE_PRIMARY_LYING : RANGE_SEDENTARY;
        EXPECT_EQ(spans(s.main()), (std::vector<Span>{{0, 14999, first}, {15000, 19999, RANGE_UPRIGHT}}));
        EXPECT_EQ(pass.selection.size(), c.lying ? 1u : 0u);
    }
}

TEST(TealLyingPass, FourMotionlessHoursInsideLyingAreNonWear)
{
    // Lying on the right and moving until sample 1000; then the logger lies untouched for two
    // seconds of exact repeats and 4 h after them, and is picked up again.
    constexpr std::size_t still = 1000, picked = still + 21 + 144000;
    CodedSection s(picked + 20000, 128, 200, 192);
    for (std::size_t i = 0; i < still; ++i)
        s.section.channels[0][i] = static_cast<std::uint16_t>(120 + i % 5);
    s.set(picked, picked + 20000, 140, 200, 170);
    const auto end = static_cast<std::uint32_t>(picked + 19999);
    insertAll(s.main(), {{0, end, RANGE_SEDENTARY}});
    KivLyingAlgorithm_Default pass;
    auto outputs = s.outputs();
    pass.detect(s.inputs(), outputs);
    EXPECT_EQ(spans(s.main()),
              (std::vector<Span>{{0, static_cast<std::uint32_t>(still) - 1, RANGE_PRIMARY_LYING},
                                 {static_cast<std::uint32_t>(still), static_cast<std::uint32_t>(picked) - 1, RANGE_NON_WEAR},
                                 {static_cast<std::uint32_t>(picked), end, RANGE_PRIMARY_LYING}}));
    EXPECT_EQ(pass.selection, (std::vector<bool>{true, true, true}));
}

TEST(TealLyingPass, ARangeReachingPastTheSamplesIsReadAsFarAsTheyGo)
{
    // Sideways and then motionless to the last sample; the list claims twice as many.
    CodedSection s(200000, 128, 200, 192);
    for (std::size_t i = 0; i < 10000; ++i)
        s.section.channels[0][i] = static_cast<std::uint16_t>(120 + i % 5);
    insertAll(s.main(), {{0, 399999, RANGE_SEDENTARY}});
    KivLyingAlgorithm_Default pass;
    auto outputs = s.outputs();
    pass.detect(s.inputs(), outputs);
    EXPECT_EQ(spans(s.main()), (std::vector<Span>{{0, 399999, RANGE_PRIMARY_LYING}}));
}

TEST(TealNonWearPass, AnHourWithoutMovementIsNonWearAndSixFrozenHoursAreStuck)
{
    struct Case {
        const char* name;
        std::size_t motionless;  // samples within tolerance after the search
        bool jitter;             // they move by one count now and then
        std::vector<Span> expected;
    };
    // Sample 0 differs, sample 1 is the reference, 2 .. 11 repeat it (one second of search).
    constexpr std::uint32_t kRangeLast = 240000;
    const Case cases[] = {
        {"exactly an hour", 36000, false, {{0, 0, RANGE_UPRIGHT}, {1, 36011, RANGE_NON_WEAR}, {36012, kRangeLast, RANGE_UPRIGHT}}},
        {"one sample short", 35999, false, {{0, kRangeLast, RANGE_UPRIGHT}}},
        {"frozen to the end", 0, false, {{0, 0, RANGE_UPRIGHT}, {1, kRangeLast, RANGE_STUCK}}},
        {"trembling to the end", 0, true, {{0, 0, RANGE_UPRIGHT}, {1, kRangeLast, RANGE_NON_WEAR}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodedSection s(kRangeLast + 1, 100, 128, 192);
        s.set(0, 1, 90, 128, 192);
        if (c.jitter)
            for (std::size_t i = 12; i <= kRangeLast; i += 7)
                s.set(i, i + 1, 101, 128, 192);
        // Moving after the period: no two samples alike.
        if (c.motionless != 0)
            for (std::size_t i = 12 + c.motionless; i <= kRangeLast; ++i)
                s.set(i, i + 1, static_cast<std::uint16_t>(60 + i % 3 * 10), 128, 192);
        insertAll(s.main(), {{0, kRangeLast, RANGE_UPRIGHT}});
        KivNonWearAlgorithm_Default_RangeFilter pass;
        auto outputs = s.outputs();
        pass.detect(s.inputs(), outputs, {RANGE_SEDENTARY, RANGE_UPRIGHT});
        EXPECT_EQ(spans(s.main()), c.expected);
    }
}

TEST(TealNonWearPass, RangesOfOtherTypesAreNotSearched)
{
    CodedSection s(50000, 100, 128, 192);
    insertAll(s.main(), {{0, 49999, RANGE_STEPPING}});
    KivNonWearAlgorithm_Default_RangeFilter pass;
    auto outputs = s.outputs();
    pass.detect(s.inputs(), outputs, {RANGE_SEDENTARY, RANGE_UPRIGHT});
    EXPECT_EQ(spans(s.main()), (std::vector<Span>{{0, 49999, RANGE_STEPPING}}));
}

TEST(TealAlgorithm, AnotherKindOfSectionIsRefusedWithNothingWritten)
{
    CodedSection s(10, 128, 128, 192);
    const DatxDataSection_KIV8 kiv8;
    KivAnalysisAlgorithm_TEAL teal;
    EXPECT_EQ(analyseInto(s.analyser, teal, kiv8, s.validator), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_TRUE(s.main().empty());
    EXPECT_EQ(teal.nonWearPass->name, "KIV_NON_WEAR_DEFAULT_RANGE_FILTER");
    EXPECT_EQ(teal.lyingPass->name, "KIV_LYING_DEFAULT");
}

TEST(TealAlgorithm, OneAxisDataKeepsTheClassificationAsItIs)
{
    // Sideways for long and motionless for hours, but one axis cannot tell lying or non-wear.
    CodedSection s(100000, 200, 200, 200);
    s.section.settings.axes = 1;
    s.section.channels.resize(1);
    KivAnalysisAlgorithm_TEAL teal;
    ASSERT_EQ(analyseInto(s.analyser, teal, s.section, s.validator), AnalysisAlgorithm::kStatusOk);
    for (const auto& r : s.main().ranges()) {
        EXPECT_NE(r->type, RANGE_PRIMARY_LYING);
        EXPECT_NE(r->type, RANGE_NON_WEAR);
    }
}

std::vector<Span> ofType(const KivRangeDataList_Fast& list, int type)
{
    std::vector<Span> out;
    for (const Span& s : spans(list))
        if (s.type == type)
            out.push_back(s);
    return out;
}

TEST(TealAlgorithm, SideLyingNightsASecondLyingBoutAndATakenOffNight)
{
    // From 22:30: a night on the left and right sides with two trips out of bed, the morning up
    // and about, an hour's nap on the right side, a day, then the logger off for 5 h. The kit's
    // still stretches do not move at all, so every seated stretch stays under the hour that
    // would make it non-wear.
    ScriptedRecording r;
    r.startingAt(DateTime(2026, 3, 2, 22, 30, 0));
    r.lying(P::LyingLeft, 3 * kHour).walking(2 * kMinute).lying(P::LyingRight, 2 * kHour)
        .walking(3 * kMinute).lying(P::LyingLeft, 2 * kHour + 25 * kMinute);
    const double napAt = r.walking(30 * kMinute).sitting(50 * kMinute).walking(10 * kMinute).seconds();
    r.lying(P::LyingRight, kHour);
    const double offAt = r.walking(10 * kMinute).sitting(kHour).walking(5 * kMinute).seconds();
    r.nonWear(5 * kHour).walking(10 * kMinute);
    AnalysedRecording a(r);
    KivAnalysisAlgorithm_TEAL teal;
    ASSERT_EQ(a.analyse(teal), AnalysisAlgorithm::kStatusOk);

    const std::vector<Span> lying = ofType(a.analyser.mainRanges, RANGE_PRIMARY_LYING);
    ASSERT_EQ(lying.size(), 4u);
    const std::uint32_t lyingStarts[] = {0, 3 * 36000 + 1200, 5 * 36000 + 3000,
                                         static_cast<std::uint32_t>(napAt * 10)};
    for (std::size_t i = 0; i < lying.size(); ++i)
        EXPECT_NEAR(lying[i].first, lyingStarts[i], 20) << i;
    EXPECT_NEAR(lying[3].last, napAt * 10 + 36000, 20);

    const std::vector<Span> off = ofType(a.analyser.mainRanges, RANGE_NON_WEAR);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NEAR(off[0].first, offAt * 10, 20);
    EXPECT_NEAR(off[0].last, offAt * 10 + 5 * 36000, 20);
    EXPECT_TRUE(ofType(a.analyser.mainRanges, RANGE_STUCK).empty());
}

}  // namespace
}  // namespace kiv::test
