#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/analysis/DailySummaries.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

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

bool operator==(const Span& a, const Span& b)
{
    return a.first == b.first && a.last == b.last && a.type == b.type;
}

void PrintTo(const Span& s, std::ostream* out)
{
    *out << "[" << s.first << ", " << s.last << "] " << s.type;
}

TEST(KivAnalyserTest, PostureChangesBecomeTransitions)
{
    KivAnalyser analyser;
    for (const Span& s : std::vector<Span>{{0, 99, RANGE_SEDENTARY},
                                           {100, 199, RANGE_UPRIGHT},
                                           {200, 299, RANGE_SEDENTARY},
                                           {300, 399, RANGE_NON_WEAR},
                                           {400, 499, RANGE_STEPPING},
                                           {500, 500, RANGE_UPRIGHT},
                                           {501, 501, RANGE_SEDENTARY},
                                           {502, 502, RANGE_STEPPING}})
        analyser.mainRanges.addRange(s.first, s.last, s.type);
    analyser.buildTransitionRanges();
    // Non-wear between sedentary and stepping leaves the sedentary posture standing.
    EXPECT_EQ(spansOf(analyser.transitionRanges), (std::vector<Span>{{100, 100, RANGE_SEDENTARY_TO_UPRIGHT},
                                                                       {200, 200, RANGE_UPRIGHT_TO_SEDENTARY},
                                                                       {400, 400, RANGE_SEDENTARY_TO_UPRIGHT},
                                                                       {501, 501, RANGE_UPRIGHT_TO_SEDENTARY},
                                                                       {502, 502, RANGE_SEDENTARY_TO_UPRIGHT}}));
    EXPECT_EQ(analyser.countSedentaryToUprightTransitions(0, 450), 2u);
    EXPECT_EQ(analyser.countUprightToSedentaryTransitions(0, 600), 2u);
}

TEST(KivAnalyserTest, SedentaryTimeInBedLongerThanFifteenMinutesIsLying)
{
    struct Case {
        const char* name;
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
        bed.addRange(500, 25000, RANGE_PRIMARY_LYING);
        DatxDataSection_Accelerometer section;
        analyser.markLyingInTimeInBed(section, bed);
        EXPECT_EQ(analyser.mainRanges.range(1).type, c.becomes);
    }
}

TEST(KivAnalyserTest, PartOfASedentaryRangeInBedAndNonWearInBedBecomeLying)
{
    KivAnalyser analyser;
    analyser.mainRanges.addRange(0, 999, RANGE_SEDENTARY);
    analyser.mainRanges.addRange(1000, 1999, RANGE_NON_WEAR);
    analyser.mainRanges.addRange(2000, 2999, RANGE_UPRIGHT);
    KivRangeDataList_Fast bed;
    bed.addRange(600, 2100, RANGE_PRIMARY_LYING);
    DatxDataSection_Accelerometer section;
    analyser.markLyingInTimeInBed(section, bed);
    EXPECT_EQ(spansOf(analyser.mainRanges),
              (std::vector<Span>{{0, 599, RANGE_SEDENTARY}, {600, 1999, RANGE_PRIMARY_LYING}, {2000, 2999, RANGE_UPRIGHT}}));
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

    EXPECT_THROW(analyser.getPostAnalysis(DailySummaries::kKey), KivAnalyser::PostAnalysisTypeNotFound);
    EXPECT_THROW(analyser.addPostAnalysis("PA_NOT_A_POST_ANALYSIS"), KivAnalyser::InvalidPostAnalysisType);
    analyser.addPostAnalysis(DailySummaries::kKey);
    PostAnalysis& first = analyser.getPostAnalysis(DailySummaries::kKey);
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
    EXPECT_EQ(day.userFirst, 2000u);
    EXPECT_EQ(day.userLast, 80000u);
    EXPECT_TRUE(day.agreement);
    const KivRangeDataList_Fast& beds = analyser.taggedRanges.getRangeList(1);
    EXPECT_EQ(beds.sampleFrequency, 20);
    EXPECT_EQ(spansOf(beds), (std::vector<Span>{{2000, 80000, RANGE_PRIMARY_LYING}}));
    EXPECT_TRUE(dynamic_cast<const KivRangeData_Sedentary&>(beds.range(0)).userDefined);
    EXPECT_EQ(spansOf(analyser.mainRanges), (std::vector<Span>{{0, 1999, RANGE_SEDENTARY},
                                                                {2000, 80000, RANGE_PRIMARY_LYING},
                                                                {80001, 99999, RANGE_SEDENTARY}}));
    std::ifstream written(folder.path() / "rec.pml");
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<SF>20</SF>"), std::string::npos) << text;
    EXPECT_NE(text.find("start=\"2000\" end=\"80000\""), std::string::npos) << text;
}

TEST(KivAnalyserTest, AnUnusableUserFileIsLoggedAndIgnored)
{
    test::TempFolder folder;
    std::ofstream(folder.path() / "rec.pml")
        << "<UserDef><FileFormatVersion>2</FileFormatVersion><TIB><SF>10</SF><Days>"
           "<Day index=\"0\" ua=\"1\" start=\"500\" end=\"100\"/></Days></TIB></UserDef>";
    DatxFileParser parser;
    parser.setFile(folder.str() + "/", "rec", ".datx");
    DatxFileValidator validator;
    KivAnalyser analyser;
    analyser.timeInBed.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), 1, false, false);
    log::ScopedObserver observer;
    EXPECT_FALSE(analyser.loadTimeInBedFromPmlFile(parser, validator));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "rec.pml: Invalid sample number"));
    EXPECT_FALSE(analyser.timeInBed.days[0].userDefined);
}

}  // namespace
}  // namespace kiv
