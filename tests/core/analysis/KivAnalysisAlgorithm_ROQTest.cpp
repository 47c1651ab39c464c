/*
 * Turns hand-made ROQ records into ranges and checks posture, step events and non-wear. A record
 * covers a number of fifteen-second periods at ten samples a second, so each period takes 150
 * samples. The fixture clears the analyser's ranges before every run, which lets one analyser and
 * one algorithm serve several cases in a test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/analysis/KivAnalysisAlgorithm_ROQ.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv {
namespace {

using test::Span;
using test::spans;

RoqPeriodRecord period(std::int32_t periods, std::uint8_t upright = 0, std::int32_t steps = 0,
                       float steppingSeconds = 0.0f, std::uint8_t steppingFirst = 1)
{
    RoqPeriodRecord r;
    r.periods = periods;
    r.upright = upright;
    r.steps = steps;
    r.steppingSeconds = steppingSeconds;
    // Decides which end of the record the stepping occupies; the rest takes the posture given by
    // `upright`.
    r.steppingAtStart = steppingFirst;
    return r;
}

class ROQAlgorithmTest : public testing::Test {
protected:
    std::vector<Span> analyse(std::vector<RoqPeriodRecord> records)
    {
        analyser.mainRanges.clear();
        DatxDataSection_ROQ3S section;
        section.records = std::move(records);
        EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(algorithm.sampleFrequency, 10u);
        return spans(analyser.mainRanges);
    }

    KivAnalyser analyser;  // registers the range classes
    DatxFileValidator validator;
    KivAnalysisAlgorithm_ROQ algorithm;
};

TEST_F(ROQAlgorithmTest, OtherSectionsAreNotAnalysed)
{
    DatxDataSection_KIV8 section;
    EXPECT_EQ(test::analyseInto(analyser, algorithm, section, validator), AnalysisAlgorithm::kStatusDataMismatch);
}

// Steps are spaced evenly from the start of the stepping: 4 in 6 s are 60 / 4 = 15 samples apart.
// When stepping comes last it starts at 150 - 60 = 90. Stepping time is limited to 15 s and
// counted for each period, so 20 s over two periods fills all 300 samples. Steps without stepping
// time leave no events.
TEST_F(ROQAlgorithmTest, RecordsBecomeStepsAndPosture)
{
    struct Case {
        const char* what;
        RoqPeriodRecord record;
        std::vector<Span> ranges;
        std::vector<std::uint32_t> events;
    };
    const Case cases[] = {
        {"four periods without steps", period(4), {{0, 599, 100}}, {}},
        {"stepping first", period(1, 1, 4, 6.0f), {{0, 59, 202}, {60, 149, 200}}, {0, 15, 30, 45}},
        {"stepping last", period(1, 0, 4, 6.0f, 0), {{0, 89, 100}, {90, 149, 202}}, {90, 105, 120, 135}},
        {"stepping time capped at a period", period(1, 1, 3, 20.0f), {{0, 149, 202}}, {0, 50, 100}},
        {"capped over two periods", period(2, 0, 2, 20.0f, 0), {{0, 299, 202}}, {0, 150}},
        {"steps without stepping time", period(1, 1, 5, 0.0f), {{0, 149, 200}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(analyse({c.record}), c.ranges);
        EXPECT_EQ(test::stepEventSamples(analyser.mainRanges), c.events);
    }
}

TEST_F(ROQAlgorithmTest, ARecordWithoutPeriodsTakesNoSamples)
{
    // The middle record has steps but no periods, so it must not move the clock: the third starts
    // at 150, right after the first.
    EXPECT_EQ(analyse({period(1), period(0, 1, 4, 6.0f), period(1, 1)}),
              (std::vector<Span>{{0, 149, 100}, {150, 299, 200}}));
}

// With 15 s of stepping the sedentary range stays at 480 × 150 = 72000 samples and remains
// sedentary. With 14 s, one second of rest joins it, and 72010 samples exceed the limit.
TEST_F(ROQAlgorithmTest, ARangeOfMoreThanTwoHoursIsNonWear)
{
    // 480 periods are exactly two hours; the stepping record adds its sedentary rest.
    EXPECT_EQ(analyse({period(480), period(1, 0, 2, 15.0f, 0)}),
              (std::vector<Span>{{0, 71999, 100}, {72000, 72149, 202}}));
    EXPECT_EQ(analyse({period(480), period(1, 0, 2, 14.0f, 0)}),
              (std::vector<Span>{{0, 72009, 3}, {72010, 72149, 202}}));
}

}  // namespace
}  // namespace kiv
