/*
 * Checks the totals computed for the days of a recording from two inputs: the day limits held by
 * the validator's algorithm and the typed ranges held by the analyser. The fixture sets a
 * successful status, a start time and 10 samples a second; a test then adds days and ranges and
 * calls run(), which hands back the summaries' own list. Sample limits include both ends, so n
 * samples run from first to first + n - 1.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/DailySummaries.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {
namespace {

constexpr std::uint32_t kHour10 = 36000;  // one hour at 10 per second

struct Span {
    std::uint32_t first;
    std::uint32_t last;
    KivRangeType type;
};

class DailySummariesTest : public testing::Test {
protected:
    // Without the Ok status run() would give no days, and the start time is what dates the first
    // one.
    DailySummariesTest()
    {
        analyser.status = AnalysisAlgorithm::kStatusOk;
        analyser.startDateTime = DateTime(2026, 3, 2, 13, 45, 10);
        validator.getAlgorithm().ranges.sampleFrequency = 10;
    }

    void addDay(std::uint32_t first, std::uint32_t last, std::uint32_t frequency = 10)
    {
        DayDataCharacteristics day;
        day.firstSample = first;
        day.lastSample = last;
        day.sampleFrequency = frequency;
        validator.getAlgorithm().days.push_back(day);
    }
    // A later span takes over the samples it shares with an earlier one, so the order of the spans
    // matters.
    void addRanges(const std::vector<Span>& spans)
    {
        for (const Span& s : spans)
            analyser.mainRanges.addRange(s.first, s.last, s.type);
    }
    const std::vector<DailySummaryRecord>& run()
    {
        summaries.run(parser, validator, analyser);
        return summaries.getDaySummaries();
    }

    DatxFileParser parser;
    DatxFileValidator validator;
    KivAnalyser analyser;
    DailySummaries summaries;
};

TEST_F(DailySummariesTest, AFullDayIsValidUpToFourHoursExcluded)
{
    struct Case {
        const char* name;
        std::uint32_t excludedSamples;
        KivRangeType excludedType;
        bool valid;
    };
    // The limit itself is still valid: 144000 excluded samples are 14400 s and pass, 144010 are
    // 14401 s and fail. Stuck time counts against it just as non-wear does.
    const Case cases[] = {
        {"nothing excluded", 0, RANGE_NON_WEAR, true},
        {"4 h non-wear", 4 * kHour10, RANGE_NON_WEAR, true},
        {"4 h 1 s non-wear", 4 * kHour10 + 10, RANGE_NON_WEAR, false},
        {"4 h 1 s stuck", 4 * kHour10 + 10, RANGE_STUCK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all the cases, so the previous day and ranges must go first;
        // otherwise the size check below would see two days.
        validator.getAlgorithm().days.clear();
        analyser.mainRanges.clear();
        addDay(0, 864000 - 1);
        addRanges({{0, 864000 - 1, RANGE_SEDENTARY}});
        if (c.excludedSamples > 0)
            addRanges({{100, 100 + c.excludedSamples - 1, c.excludedType}});
        const auto& days = run();
        ASSERT_EQ(days.size(), 1u);
        EXPECT_EQ(days[0].duration, 86400u);
        EXPECT_EQ(days[0].validDay, c.valid);
        // The sum stays at 86400 s because the excluded range replaces sedentary samples and is
        // not counted on top of them.
        EXPECT_DOUBLE_EQ(days[0].sedentaryTime + days[0].nonWearTime + days[0].stuckTime, 86400.0);
    }
}

TEST_F(DailySummariesTest, TimesStepsAndDatesPerDay)
{
    // A partial first day (from 13:45:10), a whole second day.
    const std::uint32_t firstDayEnd = 10 * (86400 - (13 * 3600 + 45 * 60 + 10)) - 1;
    // 49510 s of the first day have passed at the start, which leaves 36890 s: the first day ends
    // on sample 368899 and the second begins on 368900.
    addDay(0, firstDayEnd);
    addDay(firstDayEnd + 1, firstDayEnd + 864000);
    addRanges({{0, 999, RANGE_SEDENTARY},
               {1000, 1999, RANGE_STEPPING},
               {2000, 2999, RANGE_CYCLING},
               {3000, 3999, RANGE_SEATED_TRANSPORT},
               {4000, 4999, RANGE_PRIMARY_LYING},
               {5000, 5999, RANGE_SECONDARY_LYING},
               {6000, 6999, RANGE_UPRIGHT},
               {firstDayEnd - 99, firstDayEnd + 100, RANGE_UPRIGHT}});
    // Ranges are indexed in order of their samples. Cycling is stored in the same class as
    // stepping; the reference cast throws if a range is of another class.
    auto& stepping = dynamic_cast<KivRangeData_Stepping&>(analyser.mainRanges.range(1));
    auto& cycling = dynamic_cast<KivRangeData_Stepping&>(analyser.mainRanges.range(2));
    // Puts 100 events into each of the two ranges, one every ten samples.
    for (std::uint32_t s = 1000; s < 2000; s += 10) {
        stepping.steps.emplace(s, StepEvent{s});
        cycling.steps.emplace(s + 1000, StepEvent{s + 1000});
    }

    const auto& days = run();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].date, DateTime(2026, 3, 2, 0, 0, 0));
    EXPECT_EQ(days[1].date, DateTime(2026, 3, 3, 0, 0, 0));
    EXPECT_FALSE(days[0].validDay);
    // The 100 stepping events count as two steps each; with the cycling events included this would
    // be 400.
    EXPECT_EQ(days[0].steps, 200u);
    EXPECT_DOUBLE_EQ(days[0].steppingTime, 100.0);
    // 1000 sedentary samples and 1000 of seated transport, at 10 per second.
    EXPECT_DOUBLE_EQ(days[0].sedentaryTime, 200.0);
    EXPECT_DOUBLE_EQ(days[0].primaryLyingTime, 100.0);
    EXPECT_DOUBLE_EQ(days[0].secondaryLyingTime, 100.0);
    // Cycling counts neither as stepping nor as steps; the upright range across midnight is cut.
    EXPECT_DOUBLE_EQ(days[0].uprightTime, 110.0);
    // The range across midnight has 200 samples, 100 on either side: 10 s here, and 10 s added to
    // the first day's 100 s from samples 6000 to 6999.
    EXPECT_DOUBLE_EQ(days[1].uprightTime, 10.0);
    EXPECT_EQ(days[1].steps, 0u);
    EXPECT_EQ(days[1].duration, 86400u);
}

TEST_F(DailySummariesTest, ValidationDaysAreScaledToTheAnalysisFrequency)
{
    validator.getAlgorithm().ranges.sampleFrequency = 20;
    addDay(1000, 4001, 20);
    addRanges({{0, 499, RANGE_UPRIGHT}, {500, 2000, RANGE_SEDENTARY}, {2001, 3000, RANGE_STEPPING}});
    const auto& days = run();
    ASSERT_EQ(days.size(), 1u);
    // [1000 / 2, 4001 / 2] = [500, 2000].
    EXPECT_DOUBLE_EQ(days[0].uprightTime, 0.0);
    // 1501 samples at 10 per second, both ends included; the duration in whole seconds below
    // rounds up to 151. The neighbouring ranges end at 499 and begin at 2001, so a limit one
    // sample too wide would give one of them a time above zero.
    EXPECT_DOUBLE_EQ(days[0].sedentaryTime, 150.1);
    EXPECT_DOUBLE_EQ(days[0].steppingTime, 0.0);
    EXPECT_EQ(days[0].duration, 151u);
}

TEST_F(DailySummariesTest, NothingWithoutASuccessfulAnalysis)
{
    addDay(0, 99);
    addRanges({{0, 99, RANGE_SEDENTARY}});
    // This run leaves a summary behind, so the check below also shows that a failed status clears
    // earlier results.
    ASSERT_EQ(run().size(), 1u);
    analyser.status = AnalysisAlgorithm::kStatusDataMismatch;
    EXPECT_TRUE(run().empty());
}

}  // namespace
}  // namespace kiv
