/*
 * Exercises the analyser first step by step and then as a whole. The earlier tests fill range
 * lists and time-in-bed days by hand and call single steps: building transitions, marking lying,
 * handling post-analyses, and exchanging time in bed with the user file beside the recording. The
 * later ones mostly pass scripted recordings through parser, validator and runAnalysis(), and
 * check through the status which follow-up steps took place, also when the same analyser runs
 * twice. Sample numbers count at the rate of their own list, and ranges include both ends.
 * Post-analysis types are registered before one is added.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/core/validate/MoraRecordings.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

// Reduces a range to its bounds and type, so that one expectation can compare a whole list and
// show ranges that were split, merged or left over.
struct Span {
    std::uint32_t first;
    std::uint32_t last;
    KivRangeType type;
};

std::vector<Span> spansOf(const KivRangeDataList_Fast& list)
{
    std::vector<Span> spans;
    for (const auto& r : list.ranges())
        spans.push_back({r->firstSample, r->lastSample, r->type});
    return spans;
}

// The comparison of two vectors finds this operator by argument-dependent lookup, so it has to
// stay in the namespace of Span.
bool operator==(const Span& a, const Span& b)
{
    return a.first == b.first && a.last == b.last && a.type == b.type;
}

// GoogleTest finds this by the same lookup; without it a failed comparison would print the bytes
// of each Span.
void PrintTo(const Span& s, std::ostream* out)
{
    *out << "[" << s.first << ", " << s.last << "] " << s.type;
}

TEST(KivAnalyserTest, PostureChangesBecomeTransitions)
{
    KivAnalyser analyser;
    // Upright and stepping count as one posture, so the change from stepping to upright at 500
    // gives no transition. The one-sample ranges from 500 on check that even the shortest posture
    // change is noticed.
    for (const Span& s : std::vector<Span>{{0, 99, RANGE_SEDENTARY},
                                           {100, 199, RANGE_UPRIGHT},
                                           {200, 299, RANGE_SEDENTARY},
                                           {300, 399, RANGE_NON_WEAR},
                                           {400, 499, RANGE_STEPPING},
                                           {500, 500, RANGE_UPRIGHT},
                                           {501, 501, RANGE_SEDENTARY},
                                           {502, 502, RANGE_STEPPING}})
        analyser.mainRanges.addRange(s.first, s.last, s.type);
    // Each transition is one sample long and lies on the first sample of the new posture, such as
    // 100 where upright begins.
    analyser.buildTransitionRanges();
    // Non-wear between sedentary and stepping leaves the sedentary posture standing.
    EXPECT_EQ(spansOf(analyser.transitionRanges), (std::vector<Span>{{100, 100, RANGE_SEDENTARY_TO_UPRIGHT},
                                                                       {200, 200, RANGE_UPRIGHT_TO_SEDENTARY},
                                                                       {400, 400, RANGE_SEDENTARY_TO_UPRIGHT},
                                                                       {501, 501, RANGE_UPRIGHT_TO_SEDENTARY},
                                                                       {502, 502, RANGE_SEDENTARY_TO_UPRIGHT}}));
    // The transitions at 100 and 400 lie within the interval and the one at 502 does not.
    EXPECT_EQ(analyser.countSedentaryToUprightTransitions(0, 450), 2u);
    EXPECT_EQ(analyser.countUprightToSedentaryTransitions(0, 600), 2u);
}

TEST(KivAnalyserTest, SedentaryTimeInBedLongerThanFifteenMinutesIsLying)
{
    struct Case {
        const char* name;
        // Offset of the last sedentary sample from sample 1000. Both ends count, so 8999 means
        // 9000 samples, or 900.0 s at 10 a second, and the limit itself is not yet lying.
        std::uint32_t sedentaryLast;
        KivRangeType becomes;
    };
    for (const Case& c : {Case{"exactly 900 s", 8999, RANGE_SEDENTARY}, Case{"900.1 s", 9000, RANGE_PRIMARY_LYING}}) {
        SCOPED_TRACE(c.name);
        KivAnalyser analyser;
        analyser.mainRanges.addRange(0, 999, RANGE_UPRIGHT);
        analyser.mainRanges.addRange(1000, 1000 + c.sedentaryLast, RANGE_SEDENTARY);
        analyser.mainRanges.addRange(1001 + c.sedentaryLast, 30000, RANGE_UPRIGHT);
        KivRangeDataList_Fast bed;
        // The bed encloses the whole sedentary range in both cases, so its length alone decides
        // the outcome.
        bed.addRange(500, 25000, RANGE_PRIMARY_LYING);
        DatxDataSection_Accelerometer section;
        analyser.markLyingInTimeInBed(section, bed);
        EXPECT_EQ(analyser.mainRanges.range(1).type, c.becomes);
    }
}

TEST(KivAnalyserTest, PartOfASedentaryRangeInBedAndNonWearInBedBecomeLying)
{
    registerValidatorRangeTypes();
    KivAnalyser analyser;
    analyser.mainRanges.addRange(0, 999, RANGE_SEDENTARY);
    analyser.mainRanges.addRange(1000, 1999, RANGE_NON_WEAR);
    analyser.mainRanges.addRange(2000, 2999, RANGE_UPRIGHT);
    KivRangeDataList_Fast bed;
    // Only samples 600 to 999 of the sedentary range are in bed. These 40 s become lying although
    // they are far below fifteen minutes, and they join the non-wear up to 1999 in a single range.
    // The upright samples from 2000 to 2100 keep their type although they are in bed.
    bed.addRange(600, 2100, RANGE_PRIMARY_LYING);
    DatxDataSection_Accelerometer section;
    analyser.markLyingInTimeInBed(section, bed);
    EXPECT_EQ(spansOf(analyser.mainRanges),
              (std::vector<Span>{
                  {0, 599, RANGE_SEDENTARY}, {600, 1999, RANGE_PRIMARY_LYING}, {2000, 2999, RANGE_UPRIGHT}}));
}

TEST(KivAnalyserTest, AlgorithmCodesAndPostAnalyses)
{
    registerPostAnalysisTypes();
    KivAnalyser analyser;
    EXPECT_EQ(analyser.getAlgorithm().name, KivAnalyser::kNullAlgorithmName);
    EXPECT_EQ(analyser.getAlgorithmCode(), "NULL");
    EXPECT_EQ(analyser.getAlgorithm().getVersion(), "1.0");
    EXPECT_EQ(analyser.getAlgorithmProgress(), 0.0);
    EXPECT_EQ(analyser.getSampleFrequency(), 10u);
    EXPECT_TRUE(analyser.taggedRanges.getRangeList(1).empty());

    // A known type that has not been added and a key that names no type fail with different
    // exceptions.
    EXPECT_THROW(analyser.getPostAnalysis(DailySummaries::kKey), KivAnalyser::PostAnalysisTypeNotFound);
    EXPECT_THROW(analyser.addPostAnalysis("PA_NOT_A_POST_ANALYSIS"), KivAnalyser::InvalidPostAnalysisType);
    analyser.addPostAnalysis(DailySummaries::kKey);
    PostAnalysis& first = analyser.getPostAnalysis(DailySummaries::kKey);
    // Switched off so that the second add has something to change: it must enable the existing
    // object again rather than replace it, which keeps references held by callers valid. The
    // address comparison checks this.
    first.enabled = false;
    analyser.addPostAnalysis(DailySummaries::kKey);
    EXPECT_EQ(&analyser.getPostAnalysis(DailySummaries::kKey), &first);
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(analyser.hasPostAnalysis(DailySummaries::kKey));
}

TEST(KivAnalyserTest, TimeInBedOfAnAlgorithmWithoutAVersionEntry)
{
    // The placeholder algorithm's code, "NULL", has no entry in the version table; neither do
    // TEAL, TEAN, GHLA and the device algorithms.
    test::TempFolder folder;
    DatxFileParser parser;
    // No rec.datx is created, since this step needs only the folder and base name, from which the
    // path of rec.pml follows.
    parser.setFile(folder.str() + "/", "rec", ".datx");
    DatxFileValidator validator;
    KivAnalyser analyser;
    analyser.mainRanges.sampleFrequency = 20;
    analyser.mainRanges.addRange(0, 99999, RANGE_SEDENTARY);
    analyser.timeInBed.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 1, false, false);
    // The detection counted at 10 per second; the main list counts at 20.
    TibDay& day = analyser.timeInBed.days[0];
    day.bedFound = true;
    day.bedFirst = 1000;
    day.bedLast = 40000;

    ASSERT_NO_THROW(analyser.processTimeInBed(parser, validator));
    EXPECT_EQ(analyser.timeInBed.algorithmVersion, "1.0");
    EXPECT_EQ(day.sampleFrequency, 20);
    // Detected positions are scaled by 20 / 10, so 1000 becomes 2000 and 40000 becomes 80000. The
    // last sample is scaled like the first, not stretched to 80001.
    EXPECT_EQ(day.userFirst, 2000u);
    EXPECT_EQ(day.userLast, 80000u);
    EXPECT_TRUE(day.agreement);
    const KivRangeDataList_Fast& beds = analyser.taggedRanges.getRangeList(1);
    EXPECT_EQ(beds.sampleFrequency, 20);
    EXPECT_EQ(spansOf(beds), (std::vector<Span>{{2000, 80000, RANGE_PRIMARY_LYING}}));
    // The cast to a reference throws if the range holds another class, so this also checks that
    // primary lying carries the sedentary data.
    EXPECT_TRUE(dynamic_cast<const KivRangeData_Sedentary&>(beds.range(0)).userDefined);
    EXPECT_EQ(spansOf(analyser.mainRanges), (std::vector<Span>{{0, 1999, RANGE_SEDENTARY},
                                                                {2000, 80000, RANGE_PRIMARY_LYING},
                                                                {80001, 99999, RANGE_SEDENTARY}}));
    std::ifstream written(folder.path() / "rec.pml");
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // The file must name the rate its sample numbers count at, here the main list's 20 and not the
    // 10 of the detection.
    EXPECT_NE(text.find("<SF>20</SF>"), std::string::npos) << text;
    EXPECT_NE(text.find("start=\"2000\" end=\"80000\""), std::string::npos) << text;
}

TEST(KivAnalyserTest, AnUnusableUserFileIsLoggedAndIgnored)
{
    test::TempFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded. The day's start of 500 lies after its end of 100, which makes the file
    // unusable.
    std::ofstream(folder.path() / "rec.pml")
        << "<UserDef><FileFormatVersion>2</FileFormatVersion><TIB><SF>10</SF><Days>"
           "<Day index=\"0\" ua=\"1\" start=\"500\" end=\"100\"/></Days></TIB></UserDef>";
    DatxFileParser parser;
    parser.setFile(folder.str() + "/", "rec", ".datx");
    DatxFileValidator validator;
    KivAnalyser analyser;
    analyser.timeInBed.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 1, false, false);
    // Has to exist before the load, or the warning would go unseen.
    log::ScopedObserver observer;
    EXPECT_FALSE(analyser.loadTimeInBedFromPmlFile(parser, validator));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "rec.pml: Invalid sample number"));
    EXPECT_FALSE(analyser.timeInBed.days[0].userDefined);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

using test::kMinute;

TEST(KivAnalyserRunTest, AValidationOnlyRunHasNoTimeInBedStepAndMarksShortEndDays)
{
    struct Case {
        const char* name;
        int startSecond;
        bool firstPartial;
    };
    for (const Case& c : {Case{"59 s before midnight", 1, true}, Case{"60 s before midnight", 0, false}}) {
        SCOPED_TRACE(c.name);
        test::ScriptedRecording r;
        // Starting at 23:59:01 leaves 59 s before midnight and 23:59:00 leaves 60 s, so a day is
        // partial only below a full minute. The rest of the half hour falls on the second day,
        // which is long enough in both cases.
        r.startingAt(DateTime(2026, 3, 2, 23, 59, c.startSecond)).walking(10 * kMinute).sitting(20 * kMinute);
        auto run = test::runMora(r);
        ASSERT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated);
        ASSERT_EQ(run->validator.getNumberOfDays(), 2);
        registerPostAnalysisTypes();
        KivAnalyser analyser;
        analyser.addPostAnalysis(DailySummaries::kKey);
        AlgorithmParams params;
        analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_VALI", params);
        EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
        EXPECT_TRUE(analyser.isAnalysed());
        EXPECT_EQ(analyser.getAlgorithmCode(), "VALI");
        ASSERT_EQ(analyser.timeInBed.days.size(), 2u);
        EXPECT_EQ(analyser.timeInBed.days[0].partialDay, c.firstPartial);
        EXPECT_FALSE(analyser.timeInBed.days[1].partialDay);
        // No time-in-bed step: no user-definitions file, no algorithm named in the data.
        EXPECT_FALSE(std::filesystem::exists(run->folder.path() / "mora.pml"));
        EXPECT_TRUE(analyser.timeInBed.algorithmCode.empty());
        const auto& summaries = dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey));
        EXPECT_EQ(summaries.getDaySummaries().size(), 2u);

        // A second run on the analysed file repeats only what follows the analysis.
        analyser.mainRanges.addRange(0, 10, RANGE_UPRIGHT);
        analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_VALI", params);
        EXPECT_EQ(analyser.mainRanges.range(0).type, RANGE_UPRIGHT);
        // The marker ends at sample 10, so its change to sedentary falls within the hundred
        // samples counted once the transitions are built from the altered list.
        EXPECT_EQ(analyser.countUprightToSedentaryTransitions(0, 100), 1u);
    }
}

TEST(KivAnalyserRunTest, RatesThatCountNoWholeTenthsAreValidatedButNotAnalysedByValidationOnly)
{
    // An hour before midnight and ten minutes after it.
    for (const int rate : {25, 5}) {
        SCOPED_TRACE(rate);
        test::ScriptedRecording r;
        r.rate(static_cast<std::uint8_t>(rate)).startingAt(DateTime(2026, 3, 2, 23, 0, 0));
        r.walking(40 * kMinute).sitting(30 * kMinute);
        auto run = test::runMora(r);
        ASSERT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated);
        ASSERT_EQ(run->validator.getNumberOfDays(), 2);
        const std::uint32_t perDay[] = {3600, 600};
        for (int d = 0; d < 2; ++d) {
            const DayDataCharacteristics& day = run->day(d);
            EXPECT_EQ(day.sampleFrequency, static_cast<std::uint32_t>(rate));
            EXPECT_EQ(day.lastSample - day.firstSample + 1, perDay[d] * static_cast<std::uint32_t>(rate));
            // A day's time is divided between two tables per face. Their sum must equal the day's
            // length exactly, so no sample may be missed or counted twice, even beside midnight.
            double seconds = 0.0;
            for (const int f : DiceFaceTable<double>::kOrder)
                seconds += day.timePerFace[f] + day.longStillTimePerFace[f];
            EXPECT_EQ(seconds, perDay[d]) << "day " << d;
        }
        // Walking stops 20 minutes before midnight, so only the first day is expected to have
        // stepping.
        EXPECT_GT(run->day(0).steppingEpochsPerFace[FACE_UPRIGHT], 0u);

        registerPostAnalysisTypes();
        KivAnalyser analyser;
        analyser.addPostAnalysis(DailySummaries::kKey);
        AlgorithmParams params;
        analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_VALI", params);
        // The validator accepts the recording but the algorithm refuses it. The main list then
        // stays empty, and the post-analysis that was added produces no summaries.
        EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusDataMismatch);
        EXPECT_TRUE(analyser.mainRanges.empty());
        const auto& summaries = dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey));
        EXPECT_TRUE(summaries.getDaySummaries().empty());
    }
}

TEST(KivAnalyserRunTest, AFailedAnalysisIsNotFollowedUpWhenRunAgain)
{
    test::ScriptedRecording r;
    r.walking(10 * kMinute).sitting(20 * kMinute);
    auto run = test::runMora(r);
    registerPostAnalysisTypes();
    KivAnalyser analyser;
    analyser.addPostAnalysis(DailySummaries::kKey);
    AlgorithmParams params;
    log::ScopedObserver observer;
    analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_NOT_REGISTERED", params);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "No analysis algorithm for key ANALYSIS_NOT_REGISTERED"));
    // An unknown key still leaves the file marked as analysed, so isAnalysed() does not tell
    // success from failure; the status does.
    EXPECT_TRUE(analyser.isAnalysed());
    EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusNoAnalysis);

    // This call meets a file already marked as analysed, the case in which a good run repeats its
    // follow-up steps. The failed status has to hold them back.
    analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_NOT_REGISTERED", params);
    EXPECT_FALSE(std::filesystem::exists(run->folder.path() / "mora.pml"));
    // The time-in-bed step would have made the list of tag 1 again.
    EXPECT_THROW(analyser.taggedRanges.getRangeList(1), TaggedRangeLists::NoRangeListOfType);
    const auto& summaries = dynamic_cast<const DailySummaries&>(analyser.getPostAnalysis(DailySummaries::kKey));
    EXPECT_TRUE(summaries.getDaySummaries().empty());
}

TEST(KivAnalyserRunTest, TheDeviceChoosesItsOwnAlgorithm)
{
    // Code 15 is settled only by the device type: type 8 selects an algorithm of its own, while
    // type 4 ends with the key that was asked for. The other codes are decided with the type at
    // -1.
    struct Case {
        int deviceCode;
        int deviceType;
        const char* key;
    };
    const Case cases[] = {{81, -1, "ANALYSIS_ROQ8"},
                          {82, -1, "ANALYSIS_KINETOR_MICRO"},
                          {6, -1, "ANALYSIS_LAPTAC"},
                          {15, 8, "ANALYSIS_LAPTAC"},
                          {41, -1, "ANALYSIS_ROQ"},
                          {15, 4, "ANALYSIS_VALI"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        DatxFileParser parser;
        parser.getHeader().deviceCode = c.deviceCode;
        parser.getHeader().deviceType = c.deviceType;
        KivAnalyser analyser;
        log::ScopedObserver observer;
        // The same key is requested for every device, so any other result comes from the header
        // values set above.
        analyser.selectAlgorithm(parser, "ANALYSIS_VALI");
        EXPECT_EQ(analyser.getAlgorithm().name, c.key);
        // Without this warning the chosen key was found among the registered algorithms.
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "No analysis algorithm"));
    }
}

}  // namespace
}  // namespace kiv
