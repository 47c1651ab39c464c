/*
 * Checks how a day's sedentary ranges are turned into primary lying, first on hand-made range
 * lists and then through whole analyses of scripted recordings. The list tests go through build
 * and lyingAfterDetection, which need no samples and compare only the types left in the list. The
 * recording tests add what surrounds the detection: day records and non-wear taken over from the
 * validator, refused sections, and the call by key through KivAnalyser. Sample numbers in the
 * analysed list run at 10 a second while the validation records carry rates of their own, so one
 * moment can have two numbers.
 */
#include <gtest/gtest.h>

#include "core/analysis/AlgorithmParams_TEAN.h"
#include "core/analysis/KivAnalysisAlgorithm_TEAN.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/SampleRange.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/analysis/CodedSection.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, L = RANGE_PRIMARY_LYING, U = RANGE_UPRIGHT, W = RANGE_STEPPING,
              N = RANGE_NON_WEAR;
constexpr std::uint32_t kMin = 600;  // list samples a minute

// Consecutive ranges of the given (minutes, type) from sample 0; stepping ranges carry
// `strides` step events.
void build(KivRangeDataList_Fast& list, const std::vector<std::pair<std::uint32_t, int>>& parts,
           std::size_t strides = 0)
{
    std::uint32_t first = 0;
    for (const auto& [minutes, type] : parts) {
        // Last samples are inclusive, so the next range starts one later: {30, U}, {240, S} gives
        // 0 .. 17999 and 18000 .. 161999.
        insertAll(list, {{first, first + minutes * kMin - 1, type}});
        if (type == W) {
            // The range just inserted is the last in the list. The cast to a reference throws
            // std::bad_cast if the list did not make a stepping range for W, so the steps cannot
            // get lost silently.
            auto& stepping = dynamic_cast<KivRangeData_Stepping&>(list.range(list.count() - 1));
            // The events are one second apart. A one-minute range has room for 60 of them; more
            // would get sample numbers past its end.
            for (std::uint32_t s = 0; s < strides; ++s)
                stepping.steps[first + s * 10] = StepEvent{first + s * 10, 128, 1.0f, 40};
        }
        first += minutes * kMin;
    }
}

// Treats the whole list as one day and returns the types in order, so a chosen bout shows as L
// where S went in.
std::vector<int> lyingAfterDetection(const std::vector<std::pair<std::uint32_t, int>>& parts, std::size_t strides = 0)
{
    KivRangeDataList_Fast list;
    build(list, parts, strides);
    // A plain AlgorithmParams carries no settings of this algorithm, so the defaults apply. The 10
    // is the list's rate and turns times into samples: 4 hours become 4 x 3600 x 10 = 144000.
    PrimaryLyingSettings settings =
        PrimaryLyingSettings::from(KivAnalysisAlgorithm_TEAN::readParameters(AlgorithmParams()), 10);
    KivAnalysisAlgorithm_TEAN::detectPrimaryLying(settings, list, 0, list.lastSampleNumber());
    return typesOf(list);
}

TEST(TeanPrimaryLying, ChoiceOfTheBout)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> parts;
        std::vector<int> expected;
    };
    // Up to five long bouts are summed and must reach 240 minutes; then the longest of them
    // becomes lying. Two of 150 make 300 and pass, while of six with 45 minutes five make only
    // 225. Where five of 60 come before one of 100, the five already make 300, so the 100 is not
    // considered and the earliest 60 wins. The 20-minute breaks are longer than an extension can
    // cross, which leaves the choice visible on its own.
    const Case cases[] = {
        {"five 16-minute bouts are 80 minutes, not 4 hours",
         {{16, S}, {1, U}, {16, S}, {1, U}, {16, S}, {1, U}, {16, S}, {1, U}, {16, S}, {1, U}},
         {S, U, S, U, S, U, S, U, S, U}},
        {"one bout of 4 hours qualifies alone", {{30, U}, {240, S}, {30, U}}, {U, L, U}},
        {"a bout one minute short of 4 hours does not", {{30, U}, {239, S}, {30, U}}, {U, S, U}},
        {"of two equal bouts the earlier", {{150, S}, {20, U}, {150, S}, {20, U}}, {L, U, S, U}},
        {"the longer of two", {{150, S}, {20, U}, {160, S}, {20, U}}, {S, U, L, U}},
        {"six 45-minute bouts: the test sums five at a time",
         {{45, S}, {20, U}, {45, S}, {20, U}, {45, S}, {20, U}, {45, S}, {20, U}, {45, S}, {20, U}, {45, S}, {20, U}},
         {S, U, S, U, S, U, S, U, S, U, S, U}},
        {"five short bouts, then a 4-hour bout as the window's start moves on",
         {{20, S}, {1, U}, {20, S}, {1, U}, {20, S}, {1, U}, {20, S}, {1, U}, {20, S}, {1, U}, {240, S}, {30, U}},
         {S, U, S, U, S, U, S, U, S, U, L, U}},
        {"the choice stops after maxLongBouts long bouts",
         {{60, S}, {20, U}, {60, S}, {20, U}, {60, S}, {20, U}, {60, S}, {20, U}, {60, S}, {20, U}, {100, S}, {20, U}},
         {L, U, S, U, S, U, S, U, S, U, S, U}},
        // The range holding the day's last sample belongs to the next night.
        {"not the range that holds the day's last sample", {{30, U}, {300, S}}, {U, S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lyingAfterDetection(c.parts), c.expected);
    }
}

TEST(TeanPrimaryLying, ExtensionOverNeighbouringBouts)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, int>> parts;
        // Step events put into every stepping range of the case. At two steps an event, 50 events
        // reach the limit of 100 steps and still pass; one event more ends the extension.
        std::size_t strides;
        std::vector<int> expected;
    };
    // In the first case the upright minutes add up to 1 + 9 = 10, and the 10-minute bout is passed
    // over but stays sedentary. A bout of 20 minutes is too long to pass over and too short to
    // join, so it stops the search. In the last case two breaks of 10 minutes would make 20, too
    // many to cross, but joining the middle bout starts the count again.
    const Case cases[] = {
        {"past a short bout and 10 minutes upright to a 50-minute bout",
         {{240, S}, {1, U}, {10, S}, {9, U}, {50, S}, {30, U}}, 0, {L, U, S, U, L, U}},
        {"a 20-minute bout ends it", {{240, S}, {5, U}, {20, S}, {5, U}, {50, S}, {30, U}}, 0,
         {L, U, S, U, S, U}},
        {"16 minutes upright end it", {{240, S}, {16, U}, {50, S}, {30, U}}, 0, {L, U, S, U}},
        {"101 steps end it", {{240, S}, {1, W}, {50, S}, {30, U}}, 51, {L, W, S, U}},
        {"100 steps do not", {{240, S}, {1, W}, {50, S}, {30, U}}, 50, {L, W, L, U}},
        {"non-wear ends it", {{240, S}, {1, N}, {50, S}, {30, U}}, 0, {L, N, S, U}},
        {"backwards as forwards", {{30, U}, {50, S}, {10, U}, {240, S}, {30, U}}, 0, {U, L, U, L, U}},
        {"a joined bout resets the totals", {{240, S}, {10, U}, {50, S}, {10, U}, {50, S}, {30, U}}, 0,
         {L, U, L, U, L, U}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lyingAfterDetection(c.parts, c.strides), c.expected);
    }
}

TEST(TeanPrimaryLying, ParametersOfTheRecordReplaceTheDefaults)
{
    AlgorithmParams_TEAN params;
    params.maxLongBouts = 5;
    params.minLyingHours = 2.0;
    params.minLongBoutMinutes = 15;
    params.joinBoutMinutes = 45;
    params.maxUprightMinutes = 15;
    params.maxSteps = 100;
    // Handed over as the base type, so readParameters has to find out by itself that the record is
    // one of its own.
    const AlgorithmParams& base = params;
    KivRangeDataList_Fast list;
    build(list, {{30, U}, {150, S}, {30, U}});
    PrimaryLyingSettings settings = PrimaryLyingSettings::from(KivAnalysisAlgorithm_TEAN::readParameters(base), 10);
    // 2 x 3600 x 10. The 150-minute bout has 90000 samples, enough here but short of the default
    // 144000, so its turning into lying proves that the record was used.
    EXPECT_EQ(settings.minLyingSamples, 72000);
    KivAnalysisAlgorithm_TEAN::detectPrimaryLying(settings, list, 0, list.lastSampleNumber());
    EXPECT_EQ(typesOf(list), (std::vector<int>{U, L, U}));

    // A record of another kind is not an error; the defaults stand in for it.
    const AlgorithmParams other("OTHER");
    EXPECT_EQ(KivAnalysisAlgorithm_TEAN::readParameters(other).minLyingHours, 4.0);
}

TEST(TeanAlgorithm, RefusesWhatItCannotReadAndPassesAnEmptySection)
{
    CodedSection s(0, 0, 0, 0);
    KivAnalysisAlgorithm_TEAN tean;
    EXPECT_EQ(analyseInto(s.analyser, tean, s.section, s.validator), AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(s.main().empty());

    const DatxDataSection_KIV8 kiv8;
    EXPECT_EQ(analyseInto(s.analyser, tean, kiv8, s.validator), AnalysisAlgorithm::kStatusDataMismatch);
    // The section is still empty, which passed above, so the number of axes has to be judged
    // before the lack of samples can end the analysis as Ok.
    s.section.settings.axes = 1;
    EXPECT_EQ(analyseInto(s.analyser, tean, s.section, s.validator), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_TRUE(s.main().empty());
}

TEST(TeanAlgorithm, OnlyDaysOfOverTwentyHoursAreExamined)
{
    ScriptedRecording r;  // 20 samples a second
    // The seat of 5 hours is over the 4-hour minimum, so only the length of the day decides
    // whether it becomes lying.
    r.walking(10 * kMinute).sitting(5 * kHour).walking(10 * kMinute);
    activeDay(r, 15);
    // 20 h x 3600 s x 20 samples = 1440000: a day of exactly twenty hours is left alone, and one
    // sample more has it examined.
    for (const std::uint32_t samples : {1440000u, 1440001u}) {
        SCOPED_TRACE(samples);
        AnalysedRecording a(r);
        ValidationAlgorithm& validation = a.validator.getAlgorithm();
        validation.ranges.sampleFrequency = 20;
        DayDataCharacteristics day;
        day.sampleFrequency = 20;
        day.lastSample = samples - 1;
        validation.days.push_back(day);
        KivAnalysisAlgorithm_TEAN tean;
        ASSERT_EQ(a.analyse(tean), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(tean.getProgress(), 1.0);
        const std::vector<int> types = typesOf(a.analyser.mainRanges);
        EXPECT_EQ(std::count(types.begin(), types.end(), L), samples == 1440000u ? 0 : 1);
    }
}

TEST(TeanAlgorithm, ADayRecordEndingBeforeItStartsIsAnError)
{
    ScriptedRecording r;
    r.walking(5 * kMinute).sitting(10 * kMinute);
    AnalysedRecording a(r);
    ValidationAlgorithm& validation = a.validator.getAlgorithm();
    validation.ranges.sampleFrequency = 20;
    DayDataCharacteristics day;
    day.sampleFrequency = 1;
    day.firstSample = 200000;
    day.lastSample = 100000;
    validation.days.push_back(day);
    KivAnalysisAlgorithm_TEAN tean;
    // The exception passes through analyse to the caller and is not turned into a status, so
    // checking the status alone does not cover this case.
    EXPECT_THROW(a.analyse(tean), SampleRange::InvalidSampleNumber);
}

TEST(TeanAlgorithm, NightsOfAMultiDayRecordingAndTheirExtensions)
{
    // Two whole days from midnight, each a restless night, a few minutes on the feet, a
    // 50-minute seat that joins the night, then the day.
    ScriptedRecording r;
    r.startingAt(DateTime(2026, 3, 2, 0, 0, 0));
    std::vector<std::pair<double, double>> nights;
    // Each round fills exactly 24 hours: 7 h of night, 15 h of day, and 5 + 50 + 10 + 55 minutes
    // for the other two. Lengthening one part means shortening another, or the second night no
    // longer starts at midnight.
    for (int d = 0; d < 2; ++d) {
        const double night = r.seconds();
        // Up but not still and not stepping: upright, which the extension crosses.
        restlessNight(r, 7).moving(5 * kMinute, emulator::Posture::Upright, 0.05, 0.5, 0.02).sitting(50 * kMinute);
        nights.emplace_back(night, r.seconds());
        r.walking(10 * kMinute);
        activeDay(r, 15);
        r.walking(55 * kMinute);
    }
    auto run = runMora(r);
    ASSERT_EQ(run->validator.getNumberOfDays(), 2);
    KivAnalyser analyser;
    KivAnalysisAlgorithm_TEAN tean;
    ASSERT_EQ(analyseInto(analyser, tean, run->parser->getDataSection(), run->validator), AnalysisAlgorithm::kStatusOk);

    std::vector<Span> lying;
    for (const Span& s : spans(analyser.mainRanges))
        if (s.type == L)
            lying.push_back(s);
    // Two ranges a day, because the upright minutes between the night and the seat keep their own
    // type; hence the indexes 2d and 2d + 1 below. The tolerance of 20 list samples is two
    // seconds.
    ASSERT_EQ(lying.size(), 4u) << ::testing::PrintToString(lying);
    for (std::size_t d = 0; d < 2; ++d) {
        // The night, and the seat after the standing minutes.
        EXPECT_NEAR(lying[2 * d].first, nights[d].first * 10, 20);
        EXPECT_NEAR(lying[2 * d + 1].last, nights[d].second * 10, 20);
    }
}

TEST(TeanAlgorithm, NonWearComesFromValidationAndNothingElseDoes)
{
    ScriptedRecording r;
    r.walking(5 * kMinute).sitting(20 * kMinute);
    AnalysedRecording a(r);
    KivRangeDataList_Fast& validation = a.validator.getAlgorithm().ranges;
    validation.sampleFrequency = 20;
    // The list has half the validation rate, so the numbers are halved: 6000 .. 8999 becomes 3000
    // .. 4499. The stuck range must leave no trace.
    insertAll(validation, {{6000, 8999, RANGE_NON_WEAR}, {12001, 14001, RANGE_STUCK}, {20000, 21999, RANGE_NON_WEAR}});
    KivAnalysisAlgorithm_TEAN tean;
    ASSERT_EQ(a.analyse(tean), AnalysisAlgorithm::kStatusOk);
    std::vector<Span> off;
    // Leaving out the three posture types, rather than picking N, makes a stuck or lying range
    // show up as a failure.
    for (const Span& s : a.main())
        if (s.type != S && s.type != U && s.type != W)
            off.push_back(s);
    EXPECT_EQ(off, (std::vector<Span>{{3000, 4499, N}, {10000, 10999, N}}));
}

TEST(TeanTealRegistration, TheAnalyserRunsBothByKey)
{
    ScriptedRecording r;
    r.walking(10 * kMinute).lying(emulator::Posture::LyingLeft, 20 * kMinute).walking(10 * kMinute);
    auto run = runMora(r);
    for (const char* key : {"TEAL", "TEAN"}) {
        SCOPED_TRACE(key);
        KivAnalyser analyser;
        const AlgorithmParams params;
        // The key selects the algorithm and has to come back as its code. The ranges are not
        // compared here.
        analyser.runAnalysis(*run->parser, run->validator, key, params);
        EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(analyser.getAlgorithmCode(), key);
    }
}

}  // namespace
}  // namespace kiv::test
