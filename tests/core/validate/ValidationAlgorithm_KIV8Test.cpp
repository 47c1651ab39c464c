/*
 * Checks the validation of KIV8 recordings, first step by step and then on a whole file. Hand-made
 * section records are turned into non-wear ranges and stepping ranges, and a day is then judged
 * from the ranges that overlap it. Records carry durations rather than sample numbers, so
 * positions come from adding up the records before them. The last test writes a file, parses it
 * and runs the same algorithm through the validator.
 */
#include <gtest/gtest.h>

#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "core/validate/ValidationAlgorithm_KIV8.h"
#include "tests/core/parse/TempDir.h"
#include "tests/core/validate/Kiv8Recordings.h"

#include <sstream>

namespace kiv {
namespace {

// Ten samples per second, so a record of 15 s spans 150 samples.
constexpr std::uint32_t kU = ValidationAlgorithm_KIV8::kSamplesPerSecond;

// Fixes y and z, so that between two records only x, the step value and the activity can make a
// difference.
Kiv8SectionRecord record(std::uint16_t x, std::int32_t seconds = 15, std::int32_t steps = 0, std::int32_t activity = 0)
{
    Kiv8SectionRecord r;
    r.meanX = x;
    r.meanY = 128;
    r.meanZ = 192;
    r.epochs = seconds;
    r.steps = steps;
    r.absSumDiff = activity;
    return r;
}

class Kiv8 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both sets of range types are registered before a test adds ranges to a list.
        registerValidatorRangeTypes();
        registerAnalyserRangeTypes();
        list.sampleFrequency = kU;
    }
    ValidationAlgorithm_KIV8 kiv8;
    DatxDataSection_KIV8 section;
    KivRangeDataList_Fast list;
};

TEST_F(Kiv8, NonWearNeedsMoreThanAnHourUnchanged)
{
    struct Case {
        const char* name;
        std::vector<Kiv8SectionRecord> records;
        // Inclusive sample bounds. A run gives a range only once a later record breaks it, so
        // stillness up to the last record gives none. In the case with activity 21 the new run
        // starts after the first second, at sample 10, and lasts 1800 + 3600 s, up to sample
        // 54009.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    } cases[] = {
        // The first record counts one second: 1 + 3599 s of unchanged records is exactly one hour.
        {"exactly one hour", {record(100), record(101, 3599), record(120)}, {}},
        {"one second more", {record(100), record(101, 3600), record(120)}, {{0, 3601 * kU - 1}}},
        {"still until the end", {record(100), record(101, 7200)}, {}},
        {"a move of 3 codes breaks the run", {record(100), record(103, 7200), record(103)}, {}},
        {"an activity over 20 breaks it", {record(100), record(100, 1800, 0, 21), record(100, 3600), record(130)},
         {{kU, 5401 * kU - 1}}},  // the breaking record starts the next run
        {"an activity of 20 does not", {record(100), record(100, 3600, 0, 20), record(130)}, {{0, 3601 * kU - 1}}},
    };
    for (const auto& c : cases) {
        section.records = c.records;
        // The list belongs to the fixture and would otherwise carry ranges over from the case
        // before.
        list.clear();
        kiv8.addStillRanges(section, list);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (const auto& r : list.ranges()) {
            EXPECT_EQ(r->type, RANGE_NON_WEAR) << c.name;
            found.emplace_back(r->firstSample, r->lastSample);
        }
        EXPECT_EQ(found, c.ranges) << c.name;
    }
}

TEST_F(Kiv8, SteppingRangesCarryEvenlySpacedStepEvents)
{
    // Here the first record counts its full 15 s, so the four records start at samples 0, 150, 300
    // and 450. Those without steps give no range.
    section.records = {record(100, 15, 0), record(100, 15, 5), record(100, 15, 0), record(100, 15, 1)};
    kiv8.addSteppingRanges(section, list);
    ASSERT_EQ(list.count(), 2u);
    // A cast to a reference throws on the wrong type, so a plain range would fail the test.
    const auto& five = dynamic_cast<const KivRangeData_Stepping&>(list.range(0));
    EXPECT_EQ(five.firstSample, 150u);
    EXPECT_EQ(five.lastSample, 299u);
    ASSERT_EQ(five.steps.size(), 2u);  // a product of 5 makes 2 events, 75 samples apart
    EXPECT_EQ(five.steps.begin()->first, 150u);
    EXPECT_EQ(std::next(five.steps.begin())->first, 225u);
    const auto& one = dynamic_cast<const KivRangeData_Stepping&>(list.range(1));
    EXPECT_EQ(one.firstSample, 450u);
    EXPECT_TRUE(one.steps.empty());  // no whole event, and no division by zero
}

TEST_F(Kiv8, DayNeedsFiveHundredStepsAndUnderFourteenHoursOfNonWear)
{
    struct Case {
        const char* name;
        // Each event counts as four steps: 125 * 4 = 500 just reaches the minimum, 124 * 4 = 496
        // misses it.
        std::uint32_t stepEvents;
        // 14 h are 14 * 3600 * 10 = 504000 samples, and reaching that limit already makes the day
        // invalid.
        std::uint32_t nonWearSamples;
        bool valid;
    } cases[] = {
        {"500 steps, no non-wear", 125, 0, true},
        {"496 steps", 124, 0, false},
        {"14 h of non-wear", 125, 504000, false},
        {"one sample less", 125, 503999, true},
    };
    for (const auto& c : cases) {
        ValidationAlgorithm_KIV8 algorithm;
        // The split sets the day's bounds, the record is made from them, and only then is there a
        // day to decide.
        algorithm.splitIntoDays(DateTime(2026, 3, 2, 0, 0, 0), kU, 86400 * kU);
        algorithm.addDayRecord(0, DateTime(2026, 3, 2, 0, 0, 0), kU);
        KivRangeDataList_Fast ranges;
        ranges.sampleFrequency = kU;
        if (c.nonWearSamples)
            ranges.addRange(0, c.nonWearSamples - 1, RANGE_NON_WEAR);
        auto stepping = std::make_unique<KivRangeData_Stepping>(RANGE_STEPPING);
        // Starts beyond the longest non-wear range, which ends at sample 503999, and stays within
        // the day's 864000 samples, so the two never overlap.
        stepping->firstSample = 600000;
        stepping->lastSample = 600000 + 10 * c.stepEvents - 1;
        // Events are keyed by their sample number; ten samples apart, each gets an entry of its
        // own.
        for (std::uint32_t k = 0; k < c.stepEvents; ++k)
            stepping->steps[600000 + 10 * k].sample = 600000 + 10 * k;
        // The list takes ownership, so the pointer must not be used afterwards.
        ranges.insertRange(std::move(stepping));
        algorithm.decideDay(0, ranges, 1.0);
        EXPECT_EQ(algorithm.days[0].valid, c.valid) << c.name;
    }
}

TEST(ValidationAlgorithm_KIV8, ValidatesAKiv8FileThroughTheValidator)
{
    test::TempDir dir;
    dir.write("kiv8.datx", test::twoPageKiv8File());
    DatxFileParser parser;
    parser.parseFile(dir.folder(), "kiv8", ".datx");
    // Stops here if parsing did not end in the expected status, as the checks below need a parsed
    // recording.
    ASSERT_EQ(parser.getStatus(), 2);

    DatxFileValidator validator;
    validator.setAlgorithm(std::make_unique<ValidationAlgorithm_KIV8>());
    validator.doValidation(parser);
    ASSERT_EQ(validator.getNumberOfDays(), 1);
    const DayDataCharacteristics& day = validator.getDay(0);
    EXPECT_TRUE(day.valid);
    EXPECT_EQ(day.sampleFrequency, 10u);
    // 4500 samples are 450 s, or seven and a half minutes, at 10 per second.
    EXPECT_EQ(day.lastSample, 4499u);
    EXPECT_EQ(day.date.hour, 0);
    EXPECT_EQ(validator.getAlgorithm().validDayCount, 1u);
    EXPECT_TRUE(validator.getAlgorithm().ranges.empty());  // the working ranges are not kept
    EXPECT_DOUBLE_EQ(validator.getAlgorithm().getProgress(), 1.0);
}

}  // namespace
}  // namespace kiv
