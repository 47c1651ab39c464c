/*
 * Checks how the validator chooses its algorithm, when it runs it and how it gives access to the
 * resulting days. The caller supplies a parsed file; doValidation looks at the parser's status
 * first, and a successful run fills the algorithm's days, which the validator then serves by
 * index. Scripted recordings supply valid input, a file of junk supplies a failed parse, and two
 * tests at the end deal with the MORA algorithm itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/Log.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/validate/ValidationAlgorithm_DefaultAllValid.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using test::kHour;
using test::kMinute;

// The start at 23:00 puts the hour of walking on 2 March up to midnight and the hour of sitting on
// 3 March, so two hours of data already give two days.
std::unique_ptr<DatxFileParser> twoDays(const test::TempFolder& folder)
{
    test::ScriptedRecording r;
    r.startingAt(DateTime(2026, 3, 2, 23, 0, 0));
    r.walking(kHour).sitting(kHour);
    return r.parse(folder.str() + "/", "two_days");
}

TEST(DatxFileValidator, ValidatesOnceUntilReset)
{
    test::TempFolder folder;
    auto parser = twoDays(folder);
    DatxFileValidator validator;
    EXPECT_EQ(validator.algorithmName, "MORA");
    validator.setValidationAlgorithm("MORA");
    validator.doValidation(*parser);
    ASSERT_EQ(validator.getStatus(), DatxFileValidator::kStatusValidated);
    ASSERT_EQ(validator.getNumberOfDays(), 2);
    EXPECT_EQ(validator.recordingStart, DateTime(2026, 3, 2, 23, 0, 0));
    EXPECT_EQ(validator.getDay(1).date, DateTime(2026, 3, 3, 0, 0, 0));

    // A second run would find the chunks already marked and flipped: it must not happen.
    validator.getAlgorithm().days[0].valid = false;
    validator.doValidation(*parser);
    EXPECT_FALSE(validator.getDay(0).valid);

    validator.reset();
    EXPECT_EQ(validator.getStatus(), DatxFileValidator::kStatusNotValidated);
    EXPECT_EQ(validator.getNumberOfDays(), 0);
}

TEST(DatxFileValidator, DayIndexesOutsideTheDaysThrow)
{
    test::TempFolder folder;
    auto parser = twoDays(folder);
    DatxFileValidator validator;
    // There are no days before a validation, so even index 0 is outside.
    EXPECT_THROW(validator.getDay(0), DatxFileValidator::InvalidDayIndex);
    validator.doValidation(*parser);
    EXPECT_NO_THROW(validator.getDay(1));
    EXPECT_THROW(validator.getDay(2), DatxFileValidator::InvalidDayIndex);
    // The index is signed, so the lower end needs a check of its own.
    EXPECT_THROW(validator.getDay(-1), DatxFileValidator::InvalidDayIndex);
}

TEST(DatxFileValidator, AFileThatFailedToParseIsNotValidated)
{
    test::TempFolder folder;
    std::ofstream(folder.path() / "broken.datx") << std::string(2000, 'x');
    DatxFileParser parser;
    parser.parseFile(folder.str() + "/", "broken", ".datx");
    // Makes sure the parse really failed, as the rest of the test means nothing otherwise. The
    // validator then reports a status of its own for this, distinct from a file that simply hasn't
    // been validated yet.
    ASSERT_EQ(parser.getStatus(), 5);

    log::ScopedObserver log;
    DatxFileValidator validator;
    validator.doValidation(parser);
    EXPECT_EQ(validator.getStatus(), DatxFileValidator::kStatusNotParsed);
    EXPECT_EQ(validator.getNumberOfDays(), 0);
    EXPECT_TRUE(
        log.contains(log::Level::WARNING, "File failed to parse, so not running verification for broken.datx"));
}

TEST(DatxFileValidator, NamesSelectTheAlgorithm)
{
    DatxFileValidator validator;
    // Each pair is the name asked for and the algorithm installed. Names are case-sensitive and an
    // unknown one falls back to MORA, so "ness" gives MORA and not NESS.
    const std::pair<const char*, const char*> names[] = {
        {"NESS", "NESS"}, {"ness", "MORA"}, {"MORA", "MORA"}, {"anything", "MORA"}};
    for (const auto& [name, installed] : names) {
        validator.setValidationAlgorithm(name);
        // algorithmName keeps the name as it was asked for, even after a fallback; the algorithm
        // really in use is known only from getAlgorithm.
        EXPECT_EQ(validator.algorithmName, name);
        EXPECT_EQ(validator.getAlgorithm().name, installed) << name;
        EXPECT_EQ(validator.getStatus(), DatxFileValidator::kStatusNotValidated);
    }
    // Hands over an algorithm object directly, without a name lookup, and passes its ownership to
    // the validator.
    validator.setAlgorithm(std::make_unique<ValidationAlgorithm_DefaultAllValid>());
    EXPECT_EQ(validator.getAlgorithm().name, "Default");
}

TEST(DatxFileValidator, RegistersTheValidationRangeClassesOnce)
{
    const DatxFileValidator first;
    const RangeDataRegistry& registry = getRangeDataRegistry();
    // Holds bare addresses that are only compared. If the second validator had replaced a creator,
    // the registry would own a different object under that type.
    std::vector<const void*> creators;
    for (const KivRangeType type : {RANGE_OUT_OF_BED, RANGE_DATA_ERROR, RANGE_RESERVED_2, RANGE_NON_WEAR, RANGE_STUCK}) {
        // Comes before at, which would throw for a type that isn't registered.
        ASSERT_EQ(registry.count(type), 1u) << type;
        creators.push_back(registry.at(type).get());
    }
    const DatxFileValidator second;
    std::size_t i = 0;
    for (const KivRangeType type : {RANGE_OUT_OF_BED, RANGE_DATA_ERROR, RANGE_RESERVED_2, RANGE_NON_WEAR, RANGE_STUCK})
        EXPECT_EQ(registry.at(type).get(), creators[i++]) << type;
}

TEST(MoraValidation, SectionsWithoutThreeAxesAreLeftAlone)
{
    DatxFileParser parser;
    parser.getHeader().deviceCode = 8;
    parser.getHeader().sampleRate = 10;
    parser.getHeader().startDateTime = DateTime(2026, 3, 2, 0, 0, 0);
    // Builds the section from the header fields alone, with no file involved. The ASSERT below
    // confirms that device code 8 didn't lead to an accelerometer section.
    parser.createDataSection();
    ASSERT_NE(parser.getDataSection().kind, DATX_SECTION_ACCELEROMETER);
    ValidationAlgorithm_MORA mora;
    // A marker value: if it is still 0.25 afterwards, validate has left the progress alone, and
    // the empty refusal shows that the section was skipped and not refused.
    mora.setProgress(0.25);
    mora.validate(parser);
    EXPECT_TRUE(mora.days.empty());
    EXPECT_TRUE(mora.getRefusal().empty());
    EXPECT_EQ(mora.getProgress(), 0.25);
}

TEST(MoraValidation, LogsTheFileItValidates)
{
    test::ScriptedRecording r;
    r.walking(kMinute);
    log::ScopedObserver log;
    auto run = test::runMora(r);
    EXPECT_TRUE(log.contains(log::Level::INFO, "Validating: mora"));
    EXPECT_EQ(run->validator.getNumberOfDays(), 1);
    // One minute of walking still makes a day, but not a valid one.
    EXPECT_FALSE(run->day(0).valid);
}

}  // namespace
}  // namespace kiv
