#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/FactoryCreator.h"
#include "core/analysis/KivAnalysisAlgorithm_VANE.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/SedentaryRangeStats.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/analysis/TaggedRangeLists.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv::test {
namespace {

using P = emulator::Posture;
constexpr const char* kKey = "TIME_IN_BED_ROAD";

// The road the bed-detecting algorithms take: the VANE classification with validation's
// non-wear, the sedentary statistics, then the time-in-bed detection.
class BedDetectingAnalysis : public KivAnalysisAlgorithm_VANE {
public:
    std::int32_t analyse(const AlgorithmInputs& inputs, AlgorithmOutputs& outputs) override
    {
        const std::int32_t status = KivAnalysisAlgorithm_VANE::analyse(inputs, outputs);
        if (status != kStatusOk)
            return status;
        auto& section = const_cast<DatxDataSection_Accelerometer&>(
            static_cast<const DatxDataSection_Accelerometer&>(inputs.dataSection));
        const KivRangeDataList_Fast& validation = inputs.validator.getAlgorithm().ranges;
        const std::uint32_t ratio = static_cast<std::uint32_t>(validation.sampleFrequency / 10);
        for (const auto& r : validation.ranges())
            if (r->type == RANGE_NON_WEAR)
                outputs.mainRanges.addRange(r->firstSample / ratio, r->lastSample / ratio, RANGE_NON_WEAR);
        computeSedentaryRangeStats(section, outputs.mainRanges);
        KivRangeDataList_Fast& beds = outputs.taggedRanges.getOrCreateRangeList(0);
        beds.sampleFrequency = outputs.mainRanges.sampleFrequency;
        TimeInBedStage stage;
        detectTimeInBed(stage, inputs.validator.getAlgorithm().days, outputs.mainRanges, beds, outputs.timeInBed);
        return status;
    }
};

void registerRoad()
{
    registerCreator(getAnalysisAlgorithmRegistry(), kKey,
                    std::make_unique<FactoryCreator<BedDetectingAnalysis, AnalysisAlgorithm>>());
}

// Pads with walking up to `clock` seconds after 22:30 on the first evening.
ScriptedRecording& walkUntil(ScriptedRecording& r, double clock)
{
    return r.walking(clock - r.seconds());
}

// On one side, stirring for a minute every half hour: hours without a stir would be a logger
// taken off.
ScriptedRecording& onSide(ScriptedRecording& r, P side, double seconds)
{
    for (double left = seconds; left > 0; left -= 30 * kMinute) {
        r.moving(kMinute, side, 0.3, 0.5, 0.05);
        r.lying(side, std::min(left, 30 * kMinute) - kMinute);
    }
    return r;
}

// In bed on the sides from `at` for 8 hours, but for two 3-minute trips out of it after 3.5
// and 5.5 hours.
ScriptedRecording& sideNight(ScriptedRecording& r, double at, double hours = 8)
{
    walkUntil(r, at);
    onSide(r, P::LyingLeft, 3.5 * kHour).walking(3 * kMinute);
    onSide(r, P::LyingRight, 2 * kHour - 3 * kMinute).walking(3 * kMinute);
    return onSide(r, P::LyingLeft, (hours - 5.5) * kHour - 3 * kMinute);
}

// From 22:30 on 2 March: the first night from 22:30, a 2-hour nap on the right side at 14:00 on
// 3 March, a second night, then a night with the logger off and a morning's walk.
ScriptedRecording threeNights()
{
    ScriptedRecording r;
    r.startingAt(DateTime(2026, 3, 2, 22, 30, 0));
    sideNight(r, 0, 7.5);  // to 06:00
    activeDay(r, 7);
    onSide(walkUntil(r, 15.5 * kHour), P::LyingRight, 2 * kHour);  // 14:00 to 16:00
    activeDay(r, 5);
    sideNight(r, 23.5 * kHour);
    activeDay(r, 15);
    // Off twice for 3.5 h, nudged once in between: frozen for over 4 h would be a stuck sensor.
    walkUntil(r, 47.5 * kHour).nonWear(3.5 * kHour).moving(kMinute, P::LyingFront, 0.3, 0.5, 0.05);
    r.nonWear(3.5 * kHour).walking(2 * kHour);
    return r;
}

constexpr std::uint32_t at(double clock)  // list sample of a time after 22:30 on 2 March
{
    return static_cast<std::uint32_t>(clock * 10);
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TimeInBedProcessing, BedsAreDetectedWrittenAndHonouredOnTheNextRun)
{
    registerRoad();
    auto run = runMora(threeNights());
    ASSERT_EQ(run->validator.getNumberOfDays(), 4);
    const AlgorithmParams params;
    KivAnalyser analyser;
    analyser.runAnalysis(*run->parser, run->validator, kKey, params);
    ASSERT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);

    const std::vector<TibDay>& days = analyser.timeInBed.days;
    ASSERT_EQ(days.size(), 4u);
    EXPECT_TRUE(days[0].lateStart);
    // Night 1 from 22:30, walked across its two trips out of bed; night 2 from 22:00.
    ASSERT_TRUE(days[1].bedFound);
    EXPECT_NEAR(days[1].bedFirst, at(0), 20);
    EXPECT_NEAR(days[1].bedLast, at(7.5 * kHour), 20);
    // Its main bout is the recording's first range: the bed grows forwards only.
    EXPECT_TRUE(days[1].noBackwardWalk);
    EXPECT_GE(days[1].forwardEpisodes.size(), 2u);
    ASSERT_TRUE(days[2].bedFound);
    EXPECT_NEAR(days[2].bedFirst, at(23.5 * kHour), 20);
    EXPECT_NEAR(days[2].bedLast, at(31.5 * kHour), 20);
    // The logger lay off all the third night.
    EXPECT_FALSE(days[3].bedFound);
    EXPECT_TRUE(days[3].startsWithNonWear);
    EXPECT_TRUE(days[3].nonWearDominates);
    for (const TibDay& day : days) {
        EXPECT_EQ(day.userDefined, day.bedFound);
        EXPECT_TRUE(!day.bedFound || day.agreement);
    }

    // The nap is a secondary bed: time in bed, and its sedentary time secondary lying.
    const KivRangeDataList_Fast& beds = analyser.taggedRanges.getRangeList(0);
    std::vector<Span> secondary;
    for (const auto& b : beds.ranges())
        if (!dynamic_cast<const KivRangeData_TimeInBed&>(*b).mainBout)
            secondary.push_back({b->firstSample, b->lastSample, b->type});
    ASSERT_EQ(secondary.size(), 1u) << ::testing::PrintToString(spans(beds));
    EXPECT_NEAR(secondary[0].first, at(15.5 * kHour), 20);
    EXPECT_NEAR(secondary[0].last, at(17.5 * kHour), 20);
    std::uint64_t primary = 0, secondaryLying = 0;
    for (const auto& r : analyser.mainRanges.ranges()) {
        const std::uint64_t length = r->lastSample - r->firstSample + 1;
        if (r->type == RANGE_PRIMARY_LYING)
            primary += length;
        if (r->type == RANGE_SECONDARY_LYING)
            secondaryLying += length;
    }
    // Both nights lie in bed but for the four 3-minute trips.
    EXPECT_NEAR(static_cast<double>(primary), 15.5 * 36000 - 4 * 1800, 200);
    EXPECT_NEAR(static_cast<double>(secondaryLying), 2 * 36000, 20);

    // The beds went into the user-definitions file beside the recording...
    const std::filesystem::path pml = run->folder.path() / "mora.pml";
    std::string text = readAll(pml);
    ASSERT_NE(text.find("start=\"" + std::to_string(days[1].bedFirst) + "\""), std::string::npos) << text;

    // ...a fresh analysis reads them back...
    KivAnalyser again;
    again.runAnalysis(*run->parser, run->validator, kKey, params);
    ASSERT_EQ(again.timeInBed.days.size(), 4u);
    for (std::size_t d = 0; d < 4; ++d) {
        EXPECT_EQ(again.timeInBed.days[d].userDefined, days[d].userDefined) << d;
        EXPECT_EQ(again.timeInBed.days[d].userFirst, days[d].userFirst) << d;
        EXPECT_EQ(again.timeInBed.days[d].userLast, days[d].userLast) << d;
    }
    EXPECT_EQ(spans(again.taggedRanges.getRangeList(1)), spans(analyser.taggedRanges.getRangeList(1)));

    // ...and a bed the user moved is the time in bed of the next run.
    const std::uint32_t movedFirst = days[2].bedFirst + 36000;
    text = std::regex_replace(text, std::regex("start=\"" + std::to_string(days[2].bedFirst) + "\""),
                              "start=\"" + std::to_string(movedFirst) + "\"");
    std::ofstream(pml) << text;
    KivAnalyser edited;
    edited.runAnalysis(*run->parser, run->validator, kKey, params);
    EXPECT_EQ(edited.timeInBed.days[2].userFirst, movedFirst);
    EXPECT_FALSE(edited.timeInBed.days[2].agreement);
    const KivRangeData& userBed = edited.taggedRanges.getRangeList(1).range(1);
    EXPECT_EQ(userBed.firstSample, movedFirst);
    EXPECT_EQ(edited.mainRanges.range(edited.mainRanges.findRangeIndex(movedFirst - 1)).type, RANGE_SEDENTARY);
    EXPECT_EQ(edited.mainRanges.range(edited.mainRanges.findRangeIndex(movedFirst)).type, RANGE_PRIMARY_LYING);
}

}  // namespace
}  // namespace kiv::test
