/*
 * Checks how a recording is cut at midnights into days and how those days are summarised. Most
 * tests go through a helper that fills in a parser's header, runs the default validation and
 * returns each day's first and last sample. The others call single steps, such as the split, the
 * day record or the summary, on an algorithm whose fields they set by hand. Day bounds are
 * inclusive sample numbers counted from the start of the recording.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/analysis/SampleRange.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "core/validate/ValidationAlgorithm_DefaultAllValid.h"

namespace kiv {
namespace {

using Day = std::pair<std::uint32_t, std::uint32_t>;

constexpr std::uint32_t R = 10;
// Samples in a whole day: 10 * 86400 = 864000.
constexpr std::uint32_t D = R * 86400;

// A parsed-looking recording of `samples` at R per second; the default validation reads only
// the header.
std::vector<Day> daysOf(const DateTime& start, std::uint32_t samples, ValidationAlgorithm_DefaultAllValid& algorithm)
{
    DatxFileParser parser;
    parser.getHeader().startDateTime = start;
    parser.getHeader().sampleRate = static_cast<int>(R);
    parser.getHeader().sampleCount = samples;
    // Clears the days of an earlier run, so that an algorithm can be used again.
    algorithm.reset();
    algorithm.validate(parser);
    std::vector<Day> days;
    for (const DayDataCharacteristics& d : algorithm.days)
        days.emplace_back(d.firstSample, d.lastSample);
    return days;
}

TEST(ValidationAlgorithm, SplitsIntoCalendarDays)
{
    struct Case {
        const char* name;
        DateTime start;
        std::uint32_t samples;
        std::vector<Day> days;
    };
    // From noon to midnight is 43200 s, or 432000 samples, so the first day ends at D / 2 - 1. A
    // recording that stops exactly at midnight gets no empty day after it. The lone sample is kept
    // although it is shorter than the dropped final day: the limit does not apply to an only day.
    const Case cases[] = {
        {"two full days from midnight", DateTime(2026, 3, 2, 0, 0, 0), 2 * D, {{0, D - 1}, {D, 2 * D - 1}}},
        {"noon, one day long", DateTime(2026, 3, 2, 12, 0, 0), D, {{0, D / 2 - 1}, {D / 2, D - 1}}},
        {"noon, half a day long", DateTime(2026, 3, 2, 12, 0, 0), D / 2, {{0, D / 2 - 1}}},
        {"final day of R + 1 samples dropped", DateTime(2026, 3, 2, 0, 0, 0), D + R + 1, {{0, D - 1}}},
        {"final day of R + 2 samples kept", DateTime(2026, 3, 2, 0, 0, 0), D + R + 2, {{0, D - 1}, {D, D + R + 1}}},
        {"no samples", DateTime(2026, 3, 2, 8, 0, 0), 0, {}},
        {"one sample", DateTime(2026, 3, 2, 8, 0, 0), 1, {{0, 0}}},
    };
    for (const Case& c : cases) {
        ValidationAlgorithm_DefaultAllValid algorithm;
        EXPECT_EQ(daysOf(c.start, c.samples, algorithm), c.days) << c.name;
        for (const DayDataCharacteristics& d : algorithm.days) {
            EXPECT_TRUE(d.valid) << c.name;
            EXPECT_EQ(d.sampleFrequency, R) << c.name;
        }
        EXPECT_EQ(algorithm.validDayCount, c.days.size()) << c.name;
        // Progress reaches 1.0 even when there are no samples to split.
        EXPECT_EQ(algorithm.getProgress(), 1.0) << c.name;
    }
}

TEST(ValidationAlgorithm, ShortEndDaysAreKeptButNotCounted)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    // 15 s before midnight, then three whole days and 20 s.
    const auto days = daysOf(DateTime(2026, 3, 2, 23, 59, 45), 15 * R + 3 * D + 20 * R, algorithm);
    // The final 20 s are 200 samples, well above the 12 that suffice to keep a final day, so both
    // short ends are days of their own.
    ASSERT_EQ(days.size(), 5u);
    EXPECT_EQ(days.front(), (Day{0, 15 * R - 1}));
    // Counting leaves out the two partial ends, days 0 and 4, while the valid days below include
    // them: 3 against 5.
    EXPECT_EQ(algorithm.firstCountedDay, 1u);
    EXPECT_EQ(algorithm.lastCountedDay, 3u);
    EXPECT_EQ(algorithm.countedDayCount, 3u);
    EXPECT_EQ(algorithm.validDayCount, 5u);
    EXPECT_EQ(algorithm.firstValidDay, 0u);
    EXPECT_EQ(algorithm.lastValidDay, 4u);
}

TEST(ValidationAlgorithm, DaysAreDatedAtMidnight)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    // Only the records left in the algorithm matter here. A day's length from 17:45 crosses one
    // midnight and so gives two days, the first dated before its own first sample.
    daysOf(DateTime(2020, 3, 1, 17, 45, 0), D, algorithm);
    ASSERT_EQ(algorithm.days.size(), 2u);
    EXPECT_EQ(algorithm.days[0].date, DateTime(2020, 3, 1, 0, 0, 0));
    EXPECT_EQ(algorithm.days[1].date, DateTime(2020, 3, 2, 0, 0, 0));
}

TEST(ValidationAlgorithm, SummaryOfValidDays)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    daysOf(DateTime(2026, 3, 2, 0, 0, 0), 5 * D, algorithm);
    for (const std::size_t day : {0u, 1u, 4u})
        algorithm.days[day].valid = false;
    // The summary is worked out from the flags when called, so it must be run again after they
    // change.
    algorithm.summariseDays();
    EXPECT_EQ(algorithm.validDayCount, 2u);
    EXPECT_EQ(algorithm.firstValidDay, 2u);
    EXPECT_EQ(algorithm.lastValidDay, 3u);

    for (auto& day : algorithm.days)
        day.valid = false;
    algorithm.summariseDays();
    EXPECT_EQ(algorithm.validDayCount, 0u);
    // With no valid day both indices fall back to 0, which is also the index of a real day; only
    // the count tells the two apart.
    EXPECT_EQ(algorithm.firstValidDay, 0u);
    EXPECT_EQ(algorithm.lastValidDay, 0u);
    // Counted days do not depend on validity.
    EXPECT_EQ(algorithm.countedDayCount, 5u);
}

TEST(ValidationAlgorithm, RateOfZeroGivesNoDaysInsteadOfLoopingForEver)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    // At a rate of 0 a day spans no samples, so stepping from day to day would never reach sample
    // 1000.
    algorithm.splitIntoDays(DateTime(2026, 3, 2, 8, 0, 0), 0, 1000);
    EXPECT_TRUE(algorithm.dayFirstSamples.empty());
    EXPECT_EQ(algorithm.firstDayLength, 0u);
}

TEST(ValidationAlgorithm, DayRecordOfAnInvertedDayThrows)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    // The last sample lies just one before the first, the smallest possible inversion.
    algorithm.dayFirstSamples = {10};
    algorithm.dayLastSamples = {9};
    EXPECT_THROW(algorithm.addDayRecord(0, DateTime(), R), SampleRange::InvalidSampleNumber);
    // The throw must leave no half-made record behind.
    EXPECT_TRUE(algorithm.days.empty());
}

TEST(ValidationAlgorithm, ResetKeepsOptionsAndProgress)
{
    ValidationAlgorithm_DefaultAllValid algorithm;
    daysOf(DateTime(2026, 3, 2, 0, 0, 0), 2 * D, algorithm);
    algorithm.wearTimeProtocolHours = 14;
    algorithm.invertedWearCorrection = true;
    // Constructed only for its side effect: the range type has to be registered before the range
    // below is added.
    const DatxFileValidator registersTheValidationRanges;
    ASSERT_TRUE(algorithm.ranges.addRange(0, 9, RANGE_DATA_ERROR));
    algorithm.reset();
    EXPECT_TRUE(algorithm.days.empty());
    EXPECT_TRUE(algorithm.dayFirstSamples.empty());
    EXPECT_TRUE(algorithm.ranges.empty());
    EXPECT_EQ(algorithm.validDayCount, 0u);
    EXPECT_EQ(algorithm.countedDayCount, 0u);
    EXPECT_EQ(algorithm.wearTimeProtocolHours, 14);
    EXPECT_TRUE(algorithm.invertedWearCorrection);
    // Still the value left by the validation above; the reset does not touch it.
    EXPECT_EQ(algorithm.getProgress(), 1.0);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST(ValidationAlgorithm, ProgressNeverMovesBackWithinAValidation)
{
    // Lower values are ignored, except 0.0, which starts over.
    ValidationAlgorithm_DefaultAllValid algorithm;
    algorithm.setProgress(0.5);
    algorithm.setProgress(0.499);  // a later step that rounded lower
    EXPECT_DOUBLE_EQ(algorithm.getProgress(), 0.5);
    algorithm.setProgress(1.0);
    EXPECT_DOUBLE_EQ(algorithm.getProgress(), 1.0);
    algorithm.setProgress(0.0);  // the next validation starts again
    EXPECT_DOUBLE_EQ(algorithm.getProgress(), 0.0);
}

}  // namespace
}  // namespace kiv
