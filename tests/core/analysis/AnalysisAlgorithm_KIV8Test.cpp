/*
 * Feeds hand-made logger records to the algorithm and compares the ranges and step events it
 * produces. Each record covers 15 s, or 150 samples at 10 per second, so record n starts at sample
 * 150 * n. The fixture puts the records into a section, runs the algorithm into the analyser's
 * lists and returns the main ranges as first sample, last sample and type. Tests that analyse in a
 * loop clear the main ranges before each run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/analysis/AnalysisAlgorithm_KIV8.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv {
namespace {

using test::Span;
using test::spans;

// These are the logger's activity codes, not range types: upright comes out as 200, sedentary as
// 100 and no data as 1, while steps turn a record into 202.
constexpr std::int32_t kUpright = 1;
constexpr std::int32_t kSedentary = 2;
constexpr std::int32_t kUnsure = 0;
constexpr std::int32_t kNoData = 4;

Kiv8SectionRecord record(std::int32_t activity, std::int32_t steps = 0, float steppingSeconds = 0.0f)
{
    Kiv8SectionRecord r;
    r.postureCode = activity;
    r.steps = steps;
    r.steppingSeconds = steppingSeconds;
    // Equal means on all records make the logger look untouched, which the non-wear test builds on
    // by changing a single mean.
    r.meanX = r.meanY = r.meanZ = 100;
    return r;
}

Kiv8SectionRecord lookingBack(Kiv8SectionRecord r, std::int32_t seconds)
{
    r.word10Value = seconds;
    return r;
}

std::vector<std::uint32_t> eventsOf(const KivRangeData& range)
{
    std::vector<std::uint32_t> events;
    // The cast to a reference throws if the range is not a stepping one, so callers make sure of
    // the type first.
    for (const auto& entry : dynamic_cast<const KivRangeData_Stepping&>(range).steps)
        events.push_back(entry.first);
    return events;
}

class KIV8AlgorithmTest : public testing::Test {
protected:
    std::vector<Span> analyse(std::vector<Kiv8SectionRecord> records)
    {
        DatxDataSection_KIV8 section;
        section.records = std::move(records);
        EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(algorithm.getProgress(), 1.0);
        return spans(analyser.mainRanges);
    }

    KivAnalyser analyser;  // registers the range classes
    DatxFileValidator validator;
    AnalysisAlgorithm_KIV8 algorithm;
};

TEST_F(KIV8AlgorithmTest, OtherSectionsAreNotAnalysed)
{
    DatxDataSection_ROQ3S section;
    EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusDataMismatch);
}

// 6 s of stepping are 60 samples, placed at 0 to 59 or 90 to 149 by the flag. The 20 steps make 10
// events, one for every two steps, spaced 60 / 10 = 6 samples apart from the start of the stepping
// part.
TEST_F(KIV8AlgorithmTest, SteppingTimeSitsAtTheSideTheLoggerFlagged)
{
    struct Case {
        std::uint8_t steppingFirst;
        std::vector<Span> ranges;
        std::uint32_t firstEvent;
    };
    const Case cases[] = {{1, {{0, 59, 202}, {60, 149, 200}}, 0}, {0, {{0, 89, 200}, {90, 149, 202}}, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.steppingFirst));
        analyser.mainRanges.clear();
        Kiv8SectionRecord r = record(kUpright, 20, 6.0f);
        r.steppingAtStart = c.steppingFirst;
        EXPECT_EQ(analyse({r}), c.ranges);
        const auto& stepping = analyser.mainRanges.range(c.steppingFirst != 0 ? 0 : 1);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < 10; ++k)
            expected.push_back(c.firstEvent + 6 * k);
        EXPECT_EQ(eventsOf(stepping), expected);
    }
}

TEST_F(KIV8AlgorithmTest, SteppingForTheWholeRecordLeavesNoUprightSide)
{
    // 15 s of stepping fill the record: no upright part is left on either side, whichever side the
    // logger flagged and wherever the record lies (the first record starts at sample 0).
    struct Case {
        const char* name;
        bool afterSedentary;
        std::uint8_t steppingFirst;
        std::vector<Span> ranges;
    };
    const Case cases[] = {
        {"first record, stepping last", false, 0, {{0, 149, 202}}},
        {"first record, stepping first", false, 1, {{0, 149, 202}}},
        {"second record, stepping last", true, 0, {{0, 149, 100}, {150, 299, 202}}},
        {"second record, stepping first", true, 1, {{0, 149, 100}, {150, 299, 202}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analyser.mainRanges.clear();
        Kiv8SectionRecord r = record(kUpright, 20, 15.0f);
        r.steppingAtStart = c.steppingFirst;
        std::vector<Kiv8SectionRecord> records;
        if (c.afterSedentary)
            records.push_back(record(kSedentary));
        records.push_back(r);
        EXPECT_EQ(analyse(records), c.ranges);
        const std::uint32_t first = c.afterSedentary ? 150 : 0;
        std::vector<std::uint32_t> expected;
        for (std::uint32_t k = 0; k < 10; ++k)
            expected.push_back(first + 15 * k);
        const KivRangeData& last = analyser.mainRanges.range(analyser.mainRanges.count() - 1);
        EXPECT_EQ(last.type, RANGE_STEPPING);
        // The expectation above does not stop the test, and eventsOf would throw on a range of
        // another type.
        if (last.type == RANGE_STEPPING) {
            EXPECT_EQ(eventsOf(last), expected);
        }
    }
}

// 2 s would be 20 samples, yet the range takes all 150 and the 10 events spread over them, 15
// samples apart.
TEST_F(KIV8AlgorithmTest, ShortSteppingTimeMakesTheWholeRecordStepping)
{
    EXPECT_EQ(analyse({record(kUpright, 20, 2.0f)}), (std::vector<Span>{{0, 149, 202}}));
    EXPECT_EQ(eventsOf(analyser.mainRanges.range(0)).size(), 10u);
    EXPECT_EQ(eventsOf(analyser.mainRanges.range(0))[1], 15u);
}

TEST_F(KIV8AlgorithmTest, ASingleStepIsSteppingWithoutStrides)
{
    EXPECT_EQ(analyse({record(kUpright, 1)}), (std::vector<Span>{{0, 149, 202}}));
    EXPECT_TRUE(eventsOf(analyser.mainRanges.range(0)).empty());
}

TEST_F(KIV8AlgorithmTest, ActivityCodesWithoutStepsGiveTheirPosture)
{
    // The unsure record gets no range of its own: it joins the sedentary one before it, which
    // therefore runs to 449.
    EXPECT_EQ(analyse({record(kUpright), record(kSedentary), record(kUnsure), record(kNoData)}),
              (std::vector<Span>{{0, 149, 200}, {150, 449, 100}, {450, 599, 1}}));
}

TEST_F(KIV8AlgorithmTest, HapticAndEngagementEventsGoToTheEventList)
{
    Kiv8SectionRecord engagement = record(kSedentary);
    engagement.engagementEvent = 1;
    Kiv8SectionRecord haptic = record(kSedentary);
    haptic.hapticEvent = 1;
    Kiv8SectionRecord both = record(kSedentary);
    both.hapticEvent = 1;
    both.engagementEvent = 1;
    EXPECT_EQ(analyse({engagement, haptic, record(kSedentary), both}), (std::vector<Span>{{0, 599, 100}}));
    // One list holds no two ranges on a sample: of a record with both, the haptic range is kept.
    EXPECT_EQ(spans(analyser.eventRanges), (std::vector<Span>{{0, 149, 403}, {150, 299, 402}, {450, 599, 402}}));
}

// The look-back counts from the end of the third record: 450 - (1 + 15) * 10 = 290. Samples 290 to
// 299 belong to the stepping record and keep 202, so the sedentary range starts at 300.
TEST_F(KIV8AlgorithmTest, ALookBackPaintsSedentaryAroundEarlierStepping)
{
    // The third record looked back one second: sedentary reaches back 1 s + 15 s into the stepping
    // record, whose samples stay stepping.
    EXPECT_EQ(analyse({record(kUpright), record(kUpright, 2), lookingBack(record(kUpright), 1), record(kUnsure)}),
              (std::vector<Span>{{0, 149, 200}, {150, 299, 202}, {300, 599, 100}}));
}

// Counted from the end of the second record, 300 - 75 * 10 = -450 is negative and has to be held
// at 0, or an unsigned sample number would wrap.
TEST_F(KIV8AlgorithmTest, ALookBackBeyondTheRecordingStartStopsThere)
{
    // 60 s + 15 s before sample 300 lies before the start: the painting starts at sample 0
    // and leaves the first range alone.
    EXPECT_EQ(analyse({record(kSedentary), lookingBack(record(kUpright), 60), record(kUnsure)}),
              (std::vector<Span>{{0, 449, 100}}));
}

// The record without data splits the rest into 1500 s and 2235 s, neither of them an hour. Both
// still become non-wear (3), so the untouched time is counted across the gap, while the gap itself
// stays 1.
TEST_F(KIV8AlgorithmTest, AnHourUntouchedIsNonWearAroundTheRecordsWithoutData)
{
    std::vector<Kiv8SectionRecord> records(250, record(kSedentary));  // 3750 s
    records[100] = record(kNoData);
    records.push_back(record(kSedentary));
    // The changed mean ends the untouched time, so this last record remains sedentary.
    records.back().meanX = 110;
    EXPECT_EQ(analyse(records),
              (std::vector<Span>{{0, 14999, 3}, {15000, 15149, 1}, {15150, 37499, 3}, {37500, 37649, 100}}));
}

}  // namespace
}  // namespace kiv
