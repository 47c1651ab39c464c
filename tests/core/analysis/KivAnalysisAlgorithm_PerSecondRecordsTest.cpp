/*
 * Feeds hand-made KinetorMicro and ROQ8 records to their algorithms and compares the resulting
 * posture, stepping and non-wear ranges sample by sample. Both formats describe fifteen seconds
 * with one upright bit a second, and the ranges count twenty samples a second, so an ordinary
 * record covers 300 samples. Small builders fill the records, and the fixture puts them in a
 * section, runs the algorithm and returns the main ranges as spans. The analyser lives as long as
 * the test, so loops over cases clear its ranges before each run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/analysis/KivAnalysisAlgorithm_KinetorMicro.h"
#include "core/analysis/KivAnalysisAlgorithm_ROQ8.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv {
namespace {

using test::Span;
using test::spans;

// Fifteen set bits, 0 to 14, one for each second of a record.
constexpr std::uint16_t kAllUpright = 0x7FFF;

// An ordinary KinetorMicro record; `steps` lists (second, steps in it).
KinetorMicroRecord micro(std::uint16_t upright, std::initializer_list<std::pair<int, int>> steps = {},
                         std::uint16_t orientation = 100, std::int32_t activity = 0)
{
    // Bit i of `upright` stands for second i. The steps go into both their second and the record's
    // total, keeping the two consistent; a second listed twice would keep its last count while the
    // total took both.
    KinetorMicroRecord r;
    r.duration = 15;
    for (int i = 0; i < 15; ++i)
        r.uprightFlags[i] = (upright & (1 << i)) != 0;
    for (const auto& [second, count] : steps) {
        r.stepsPerSecond[second] = static_cast<std::uint16_t>(count);
        r.steps += count;
    }
    // The same value on all three axes, so a test can turn the device by changing one number.
    r.meanX = r.meanY = r.meanZ = orientation;
    r.absSumDiff = activity;
    return r;
}

KinetorMicroRecord microGap(std::int32_t seconds, std::uint16_t orientation = 100)
{
    KinetorMicroRecord r = micro(0, {}, orientation);
    // The upright flags stay clear, yet that must not read as sitting: a gap has a length of its
    // own and no per-second posture.
    r.gapFlag = 1;
    r.duration = seconds;
    return r;
}

Roq8EventRecord roq8(std::uint16_t upright, std::int32_t steps = 0, std::uint16_t stepMap = 0)
{
    Roq8EventRecord r;
    r.orientationMap = upright;
    r.steps = steps;
    r.stepMap = stepMap;
    // Constant averages, so that these records differ in posture and steps alone.
    r.averageX = r.averageY = r.averageZ = 100;
    return r;
}

class PerSecondRecordsTest : public testing::Test {
protected:
    std::vector<Span> analyseMicro(std::vector<KinetorMicroRecord> records)
    {
        DatxDataSection_KinetorMicro section;
        section.records = std::move(records);
        KivAnalysisAlgorithm_KinetorMicro algorithm;
        EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(algorithm.getProgress(), 0.0);
        return spans(analyser.mainRanges);
    }

    std::vector<Span> analyseRoq8(std::vector<Roq8EventRecord> records)
    {
        DatxDataSection_ROQ8 section;
        section.records = std::move(records);
        KivAnalysisAlgorithm_ROQ8 algorithm;
        EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusOk);
        return spans(analyser.mainRanges);
    }

    // Declared in the fixture, so it exists before a test adds any range, and each test starts
    // with a fresh one.
    KivAnalyser analyser;  // registers the range classes
    DatxFileValidator validator;
};

TEST_F(PerSecondRecordsTest, EachAlgorithmTakesOnlyItsOwnSection)
{
    DatxDataSection_KinetorMicro micro;
    DatxDataSection_ROQ8 roq8;
    DatxDataSection_KIV8 kiv8;
    KivAnalysisAlgorithm_KinetorMicro microAlgorithm;
    KivAnalysisAlgorithm_ROQ8 roq8Algorithm;
    EXPECT_EQ(test::analyseInto(analyser, microAlgorithm, roq8, validator), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_EQ(test::analyseInto(analyser, roq8Algorithm, kiv8, validator), AnalysisAlgorithm::kStatusDataMismatch);
    // A section without records is analysed into nothing, at twenty samples a second.
    EXPECT_EQ(test::analyseInto(analyser, microAlgorithm, micro, validator), AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(analyser.mainRanges.empty());
    EXPECT_EQ(analyser.mainRanges.sampleFrequency, 20);
    EXPECT_EQ(microAlgorithm.sampleFrequency, 20u);
}

// Second 14 starts at 14 × 20 = 280, so the upright range is 280 to 299 and the next record begins
// at 300.
TEST_F(PerSecondRecordsTest, UprightSecondsBecomeRangesEndingAtTheirLastTwentieth)
{
    // Only second 14 of the first record is upright; the next record starts sedentary.
    EXPECT_EQ(analyseMicro({micro(1 << 14), micro(0)}),
              (std::vector<Span>{{0, 279, 100}, {280, 299, 200}, {300, 599, 100}}));
}

TEST_F(PerSecondRecordsTest, AGapRecordCarriesThePostureOnWithoutPerSecondFlags)
{
    // 15 s upright plus the 10 s gap make 25 × 20 = 500 samples, so the change to sedentary comes
    // at 500 and not at 300.
    EXPECT_EQ(analyseMicro({micro(kAllUpright), microGap(10), micro(0)}),
              (std::vector<Span>{{0, 499, 200}, {500, 799, 100}}));
}

TEST_F(PerSecondRecordsTest, AnEmptyGapBeforeTheFirstSecondsLeavesNoBackwardRange)
{
    // The state starts from the gap's flags, and the first real second changes it at sample 0.
    EXPECT_EQ(analyseMicro({microGap(0), micro(kAllUpright)}), (std::vector<Span>{{0, 299, 200}}));
}

// Steps divide their second into equal parts with none at its edges: three in second 2 lie 20 / 4
// = 5 samples apart, at 45, 50 and 55. Stepping lasts 60 samples from the last step, 55 to 114,
// after which the range falls back to upright. That is why steps ten seconds apart give two
// stepping ranges.
TEST_F(PerSecondRecordsTest, MicroStepsSpreadOverTheirSecondAndLongPausesStayUpright)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, int>> steps;
        std::vector<std::uint32_t> events;
        std::vector<Span> ranges;
    };
    const Case cases[] = {
        {"three steps in second 2", {{2, 3}}, {45, 50, 55}, {{0, 44, 200}, {45, 114, 202}, {115, 299, 200}}},
        {"a pause of ten seconds",
         {{0, 1}, {10, 1}},
         {10, 210},
         {{0, 9, 200}, {10, 69, 202}, {70, 209, 200}, {210, 269, 202}, {270, 299, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the ranges of the previous case would still be in the list that is
        // compared.
        analyser.mainRanges.clear();
        EXPECT_EQ(analyseMicro({micro(kAllUpright, c.steps)}), c.ranges);
        EXPECT_EQ(test::stepEventSamples(analyser.mainRanges), c.events);
    }
}

TEST_F(PerSecondRecordsTest, StepsOfASedentaryRecordAreNotLookedAt)
{
    EXPECT_EQ(analyseMicro({micro(0, {{3, 2}})}), (std::vector<Span>{{0, 299, 100}}));
}

// Two steps make a stride. If the strides match the marked seconds, each goes to its own second: 4
// steps, seconds 0 and 3, events at 1 and 60. Otherwise they are spread evenly over the half that
// holds the marks, or over the whole record: 3 strides give a spacing of 150 / 3 = 50 or 300 / 3 =
// 100. A stride due at the very start of that stretch comes one sample late.
TEST_F(PerSecondRecordsTest, Roq8StepsFollowTheStepMapOrSpreadOverItsHalf)
{
    struct Case {
        const char* what;
        std::int32_t steps;
        std::uint16_t stepMap;
        std::vector<std::uint32_t> events;
    };
    const Case cases[] = {
        {"one stride per marked second", 4, 0b1001, {1, 60}},
        {"marked seconds only in the second half", 6, 1 << 9, {151, 200, 250}},
        {"marked seconds only in the first half", 6, 1 << 2, {1, 50, 100}},
        {"marked seconds in both halves", 6, (1 << 2) | (1 << 9), {1, 100, 200}},
        {"one step is no stride", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyser.mainRanges.clear();
        const std::vector<Span> ranges = analyseRoq8({roq8(kAllUpright, c.steps, c.stepMap)});
        EXPECT_EQ(test::stepEventSamples(analyser.mainRanges), c.events);
        // With no stride at all the record must remain a single upright range, without a stepping
        // range of no length.
        if (c.events.empty()) {
            EXPECT_EQ(ranges, (std::vector<Span>{{0, 299, 200}}));
        }
    }
}

TEST_F(PerSecondRecordsTest, Roq8StepMapBitFifteenIsNoSecond)
{
    // A record has fifteen seconds: with bit 15 ignored the map holds one stride, in second 14.
    EXPECT_EQ(analyseRoq8({roq8(kAllUpright, 2, 0xC000)}), (std::vector<Span>{{0, 279, 200}, {280, 299, 202}}));
    EXPECT_EQ(test::stepEventSamples(analyser.mainRanges), (std::vector<std::uint32_t>{280}));
}

TEST_F(PerSecondRecordsTest, AnUprightRangeStartingInsideARecordStillGetsItsSteps)
{
    // Two upright ranges in one record: the walk steps back so the second finds the record too.
    const std::vector<Span> ranges = analyseRoq8({roq8(0b111000000000111, 4, 0b1000000000001)});
    // Seconds 0 to 2 and 12 to 14 are upright, and 4 steps give two strides for marked seconds 0
    // and 12. The second lands at 12 × 20 = 240, where the later upright range begins. The first
    // lands at 1, which leaves the one-sample upright range checked next.
    EXPECT_EQ(test::stepEventSamples(analyser.mainRanges), (std::vector<std::uint32_t>{1, 240}));
    EXPECT_EQ(ranges.front(), (Span{0, 0, 200}));
    EXPECT_EQ(ranges.back(), (Span{240, 299, 202}));
}

// A still stretch has to last more than 3600 s and be ended by a later record: 15 + 3585 is
// exactly an hour and gives nothing, 15 + 3586 = 3601 s gives samples 0 to 72019. A turn from 100
// to 110 ends a stretch, one to 102 does not. In the activity case the active record itself opens
// the new stretch, at (15 + 1800) × 20 = 36300.
TEST_F(PerSecondRecordsTest, AnHourWithoutMovementIsNonWear)
{
    struct Case {
        const char* what;
        std::vector<KinetorMicroRecord> records;
        std::vector<Span> nonWear;
    };
    const Case cases[] = {
        {"exactly an hour", {micro(0), microGap(3585), micro(0, {}, 110)}, {}},
        {"a second more", {micro(0), microGap(3586), micro(0, {}, 110)}, {{0, 72019, 3}}},
        {"still running at the last record", {micro(0), microGap(7200)}, {}},
        {"small drifts keep the stretch", {micro(0), microGap(3586, 102), micro(0, {}, 110)}, {{0, 72019, 3}}},
        {"activity breaks it", {micro(0), microGap(1800), micro(0, {}, 100, 21), microGap(3586), micro(0, {}, 110)},
         {{36300, 108319, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        analyser.mainRanges.clear();
        std::vector<Span> nonWear;
        for (const Span& s : analyseMicro(c.records))
            if (s.type == RANGE_NON_WEAR)
                nonWear.push_back(s);
        EXPECT_EQ(nonWear, c.nonWear);
    }
}

}  // namespace
}  // namespace kiv
