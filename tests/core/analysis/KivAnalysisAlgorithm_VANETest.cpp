/*
 * Runs KivAnalysisAlgorithm_VANE and KivAnalysisAlgorithm_VbEquivalent, called the core here, over
 * scripted, parsed and hand-built recordings and holds them to the same sedentary, upright and
 * stepping ranges. They take the samples from different places, VANE from the chunk list and the
 * core from the x column, so a section made by hand must fill both if both are to see samples.
 * Expected sample numbers are at the list's 10 a second whatever the rate of the recording. The
 * later tests cover refused sections, one-axis data, the route by key through KivAnalyser and the
 * stage run alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "core/analysis/AlgorithmParams_VANE.h"
#include "core/analysis/AlgorithmParams_VbEquivalent.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivAnalysisAlgorithm_VANE.h"
#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/UprightRangeData.h"
#include "core/analysis/VaneStage.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/validate/MoraRecordings.h"
#include "tests/core/parse/CwaFixtures.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING;

// Sit 10 min, stand 30 s, walk `strides` one-second strides, stand 30 s, sit 10 min.
ScriptedRecording walkBetweenSits(int strides, std::uint8_t rate = 20)
{
    // With 60 strides this lasts 600 + 30 + 60 + 30 + 600 = 1320 s, or 13200 list samples. Tests
    // further down rely on these times, so a change here moves their expected numbers too.
    ScriptedRecording r;
    r.rate(rate).sitting(10 * kMinute).standing(30).walking(strides).standing(30).sitting(10 * kMinute);
    return r;
}

const KivRangeData_Stepping& steppingOf(const KivRangeDataList_Fast& list)
{
    // Gives the first stepping range as a reference into the list, so the list must outlive it.
    // With none there it throws, which fails the test that asked.
    for (const auto& r : list.ranges())
        if (r->type == RANGE_STEPPING)
            return dynamic_cast<const KivRangeData_Stepping&>(*r);
    throw std::runtime_error("no stepping range");
}

TEST(VaneAlgorithm, WalkBetweenSitsGivesRangesBoutAndOneEventPerStrideCycle)
{
    for (const int strides : {20, 60, 120}) {
        AnalysedRecording a(walkBetweenSits(strides));
        KivAnalysisAlgorithm_VANE vane;
        ASSERT_EQ(a.analyse(vane), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(vane.getProgress(), 1.0);
        const std::vector<Span> ranges = a.main();
        // Has to stop the test on a mismatch, since the lines below index the ranges up to 4.
        ASSERT_EQ(typesOf(a.analyser.mainRanges), (std::vector<int>{S, U, W, U, S})) << strides;
        // The walk fills seconds 630 .. 630 + strides: stepping runs from the first stride's
        // cycle minimum to the sample before the last accepted one.
        const std::uint32_t walkEnd = 6300 + 10 * static_cast<std::uint32_t>(strides);
        EXPECT_EQ(ranges[0], (Span{0, 5999, S}));
        EXPECT_NEAR(ranges[1].first, 6000, 10);
        EXPECT_NEAR(ranges[2].first, 6300, 10);
        EXPECT_NEAR(ranges[2].last, walkEnd, 10);
        EXPECT_NEAR(ranges[4].first, walkEnd + 300, 10);
        const KivRangeData_Stepping& stepping = steppingOf(a.analyser.mainRanges);
        // One event per whole stride cycle: 2 x (strides - 1) steps.
        EXPECT_EQ(stepping.steps.size(), static_cast<std::size_t>(strides - 1));
        for (const auto& [sample, step] : stepping.steps)
            EXPECT_GT(step.amplitude, 22);

        const std::vector<Span> bouts = spans(a.bouts());
        ASSERT_EQ(bouts.size(), 1u);
        EXPECT_EQ(bouts[0].first, ranges[1].first);
        EXPECT_EQ(bouts[0].type, RANGE_UPRIGHT_BOUT);
        // The bout is the upright range before stepping was found in it.
        EXPECT_EQ(bouts[0].last + 1, ranges[4].first - 1);
    }
}

TEST(VaneAlgorithm, EveryRateGivesTheSameRanges)
{
    // Rates whose factor is not a power of two once wrote past the posture series; under the
    // sanitizers any such write fails the test.
    AnalysedRecording reference(walkBetweenSits(60, 20));
    KivAnalysisAlgorithm_VANE vane;
    ASSERT_EQ(reference.analyse(vane), AnalysisAlgorithm::kStatusOk);
    std::vector<Span> expected = reference.main();
    // The last sample number may differ by one between rates, so it is blanked on both sides and
    // checked apart. Everything else must agree to the sample.
    expected.back().last = 0;
    for (const std::uint8_t rate : {10, 30, 40, 50, 60, 70, 80}) {
        AnalysedRecording a(walkBetweenSits(60, rate));
        // Without this check a recording that ignored the requested rate would compare 20 Hz with
        // itself and pass.
        ASSERT_EQ(a.section().chunkList.settings.sampleRate, rate);
        ASSERT_EQ(a.analyse(vane), AnalysisAlgorithm::kStatusOk);
        std::vector<Span> ranges = a.main();
        ASSERT_FALSE(ranges.empty());
        // The series of some rates carries one more slot at its end.
        EXPECT_NEAR(ranges.back().last, 13200, 1) << int{rate};
        ranges.back().last = 0;
        EXPECT_EQ(ranges, expected) << int{rate} << " Hz";
    }
}

TEST(VaneAlgorithm, FiftyHertzAxivityRecording)
{
    // Four minutes at 50 Hz: two of the thigh straight down, swinging a little, then two lying
    // level, as blocks of 120 samples every 2.4 s.
    constexpr int kBlocks = 100;
    std::vector<std::vector<std::uint8_t>> blocks{cwaHeader(0x49)};
    for (int b = 0; b < kBlocks; ++b) {
        const int ms = b * 2400;
        CwaBlockFields fields;
        fields.rateCode = 0x49;
        fields.time = cwaTime(2021, 5, 6, 7, ms / 60000, ms / 1000 % 60);
        // The time field gets whole seconds only, and the offset carries the rest in samples of 20
        // ms. Block 1 starts at 2400 ms, so it is stamped with second 2 and an offset of -400 / 20
        // = -20.
        fields.offset = static_cast<std::int16_t>(-(ms % 1000) / 20);
        // A last block two samples late leaves a remainder of 2 after taking every fifth sample.
        if (b == kBlocks - 1)
            fields.offset = static_cast<std::int16_t>(fields.offset - 2);
        // The first 50 blocks of 2.4 s make 120 s, so the posture changes at list sample 1200.
        const bool standing = b < kBlocks / 2;
        blocks.push_back(cwaBlock(fields, [standing](std::size_t i) {
            return standing ? cwaSample(-256 + static_cast<int>(i % 7), 10, 20) : cwaSample(0, 5, 256);
        }));
    }
    TempFolder folder;
    std::ofstream(folder.path() / "fifty.cwa", std::ios::binary) << joinBytes(blocks);
    DatxFileParser parser;
    parser.parseFile(folder.str() + "/", "fifty", ".cwa");
    ASSERT_EQ(parser.getStatus(), 2);
    const auto& section = static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
    ASSERT_EQ(section.chunkList.settings.sampleRate, 50u);
    // Guards the fixture: 100 blocks of 120 samples are 12000, which five divides evenly, and only
    // the late last block leaves a remainder. Without one the end of the series would no longer be
    // put to the test.
    ASSERT_GE(section.chunkList.totalSamples % 5, 2u);

    KivAnalyser analyser;
    DatxFileValidator validator;
    std::vector<std::vector<Span>> results;
    KivAnalysisAlgorithm_VANE vane;
    KivAnalysisAlgorithm_VbEquivalent core;
    // The casts give the braced list one common pointer type, which two different classes would
    // not have by themselves.
    for (AnalysisAlgorithm* algorithm :
         {static_cast<AnalysisAlgorithm*>(&vane), static_cast<AnalysisAlgorithm*>(&core)}) {
        // Both algorithms fill the same list, so the ranges of the first must go before the second
        // runs.
        analyser.mainRanges.clear();
        ASSERT_EQ(analyseInto(analyser, *algorithm, section, validator), AnalysisAlgorithm::kStatusOk);
        results.push_back(spans(analyser.mainRanges));
    }
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(results[0][0].type, U);
    EXPECT_NEAR(results[0][1].first, 1200, 10);
    EXPECT_EQ(results[0][1].type, S);
    EXPECT_NEAR(results[0][1].last, section.chunkList.totalSamples / 5, 1);
    // Only the first result is checked in detail; this equality carries those checks over to the
    // core.
    EXPECT_EQ(results[1], results[0]);
}

TEST(VaneAlgorithm, ShortFlickersAreAbsorbed)
{
    struct Case {
        const char* what;
        ScriptedRecording recording;
        std::vector<int> types;
    };
    // In both directions 5 s vanish into their surroundings and 15 s stay, so the default minimum
    // for either posture lies between the two.
    std::vector<Case> cases;
    cases.push_back({"standing 5 s", ScriptedRecording().sitting(5 * kMinute).standing(5).sitting(5 * kMinute), {S}});
    cases.push_back(
        {"standing 15 s", ScriptedRecording().sitting(5 * kMinute).standing(15).sitting(5 * kMinute), {S, U, S}});
    cases.push_back({"sitting 5 s", ScriptedRecording().standing(2 * kMinute).sitting(5).standing(2 * kMinute), {U}});
    cases.push_back(
        {"sitting 15 s", ScriptedRecording().standing(2 * kMinute).sitting(15).standing(2 * kMinute), {U, S, U}});
    for (const Case& c : cases) {
        AnalysedRecording a(c.recording);
        KivAnalysisAlgorithm_VANE vane;
        ASSERT_EQ(a.analyse(vane), AnalysisAlgorithm::kStatusOk);
        EXPECT_EQ(typesOf(a.analyser.mainRanges), c.types) << c.what;
    }
}

TEST(VaneAlgorithm, TheCoreClassifiesAlikeWithStatisticsAndMinimumDurations)
{
    const ScriptedRecording recording =
        ScriptedRecording().sitting(5 * kMinute).standing(15).sitting(5 * kMinute).walking(60).sitting(20 * kMinute);
    AnalysedRecording vaneRun(recording);
    KivAnalysisAlgorithm_VANE vane;
    // Chosen so that reading them would show: the 15 s of standing fall short of 25 s and would be
    // absorbed. VANE still has to report them as upright.
    AlgorithmParams_VANE longerPeriods;
    longerPeriods.minSedentarySeconds = 7;
    longerPeriods.minUprightSeconds = 25;
    ASSERT_EQ(vaneRun.analyse(vane, longerPeriods), AnalysisAlgorithm::kStatusOk);  // VANE ignores the record
    ASSERT_EQ(typesOf(vaneRun.analyser.mainRanges), (std::vector<int>{S, U, S, U, W, U, S}));

    // The core reads the samples from the x column rather than the chunks: the same ranges.
    AnalysedRecording coreRun(recording);
    KivAnalysisAlgorithm_VbEquivalent core;
    ASSERT_EQ(coreRun.analyse(core), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(core.getProgress(), 1.0);
    EXPECT_EQ(coreRun.main(), vaneRun.main());
    // The series are working storage and are empty once the run is over, so results have to be
    // taken from the ranges.
    EXPECT_TRUE(core.samples.empty() && core.averagedSamples.empty() && core.smoothedSamples.empty());

    // Sitting still: the stillness of each sedentary range relative to the stillest one.
    float largest = 0.0f;
    for (const auto& r : coreRun.analyser.mainRanges.ranges()) {
        if (r->type != RANGE_SEDENTARY)
            continue;
        const auto& sedentary = dynamic_cast<const KivRangeData_Sedentary&>(*r);
        // A range without any still stretch has NaN here, which fails this comparison. The
        // std::max below would pass over a NaN without a sign.
        EXPECT_GT(sedentary.stillnessStats.meanStillSeconds, 0.0);
        EXPECT_GT(sedentary.orientationStats.compressedTotalSeconds, 0.0);
        largest = std::max(largest, sedentary.stillnessStats.normalisedStillness);
    }
    // The stillest range is divided by its own value, which gives exactly 1, so no tolerance is
    // needed.
    EXPECT_EQ(largest, 1.0f);

    // With an upright minimum of 25 s the 15 s of standing become sedentary.
    AnalysedRecording longerRun(recording);
    // The same core object runs a second time, so nothing left from its first run may show. The
    // 300 + 15 + 300 s at the start become one sedentary range.
    ASSERT_EQ(longerRun.analyse(core, longerPeriods), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(typesOf(longerRun.analyser.mainRanges), (std::vector<int>{S, U, W, U, S}));
}

TEST(VaneAlgorithm, SittingThatNeverKeepsStillHasNoStillnessToCompare)
{
    // Fidgeting the whole time: no compressed chunk, so no still stretch in any sedentary range.
    AnalysedRecording a(
        ScriptedRecording().moving(10 * kMinute, ScriptedRecording::Posture::LyingBack, 0.05, 2.0, 0.05));
    KivAnalysisAlgorithm_VbEquivalent core;
    ASSERT_EQ(a.analyse(core), AnalysisAlgorithm::kStatusOk);
    ASSERT_EQ(typesOf(a.analyser.mainRanges), std::vector<int>{S});
    const auto& sitting = dynamic_cast<const KivRangeData_Sedentary&>(a.analyser.mainRanges.range(0));
    // With no still stretch to average the mean is NaN rather than 0, and it stays NaN when
    // normalised. NaN does not equal itself, so only std::isnan can test for it.
    EXPECT_TRUE(std::isnan(sitting.stillnessStats.meanStillSeconds));
    EXPECT_TRUE(std::isnan(sitting.stillnessStats.normalisedStillness));
}

// A hand-made section of `n` samples a column.
std::unique_ptr<DatxDataSection_Accelerometer> section(std::uint32_t axes, std::uint32_t rate, std::uint32_t n,
                                                       std::uint16_t value)
{
    // Fills the columns but puts no chunks into the chunk list, only the rate. That is enough for
    // the core; VANE sees no samples until a chunk is added by hand. With n = 0 the columns exist
    // and are empty.
    auto s = std::make_unique<DatxDataSection_Accelerometer>();
    s->settings.axes = axes;
    s->settings.sampleRate = s->chunkList.settings.sampleRate = rate;
    s->channels.assign(axes, std::vector<std::uint16_t>(n, value));
    return s;
}

// One analyser and one validator serve all calls of a test. analyse empties the main and the
// tagged ranges first, so each check sees the outcome of the latest call alone.
class AlgorithmChecksTest : public testing::Test {
protected:
    std::int32_t analyse(AnalysisAlgorithm& algorithm, const DatxDataSection& data,
                         const AlgorithmParams& params = AlgorithmParams())
    {
        analyser.mainRanges.clear();
        analyser.taggedRanges.clear();
        return analyseInto(analyser, algorithm, data, validator, params);
    }

    KivAnalyser analyser;
    DatxFileValidator validator;
};

TEST_F(AlgorithmChecksTest, SectionsTheAlgorithmsRefuse)
{
    KivAnalysisAlgorithm_VANE vane;
    KivAnalysisAlgorithm_VbEquivalent core;
    const DatxDataSection_KIV8 kiv8;
    const auto slow = section(3, 5, 100, 64);  // under ten samples a second
    for (AnalysisAlgorithm* algorithm :
         {static_cast<AnalysisAlgorithm*>(&vane), static_cast<AnalysisAlgorithm*>(&core)}) {
        EXPECT_EQ(analyse(*algorithm, kiv8), AnalysisAlgorithm::kStatusDataMismatch);
        EXPECT_EQ(analyse(*algorithm, *slow), AnalysisAlgorithm::kStatusDataMismatch);
        EXPECT_TRUE(analyser.mainRanges.empty());
    }
    // The two differ in the axes they refuse: VANE turns one axis away, while the core takes one
    // or three but not two.
    EXPECT_EQ(analyse(vane, *section(1, 20, 100, 64)), AnalysisAlgorithm::kStatusDataMismatch);
    EXPECT_EQ(analyse(core, *section(2, 20, 100, 64)), AnalysisAlgorithm::kStatusDataMismatch);

    // One sample runs every step on series of one value and leaves no range.
    const auto single = section(3, 20, 1, 64);
    // VANE reads this chunk and the core reads the column, so both must hold the same single x of
    // 64. The chunk starts and the total have to agree with the chunk as well.
    auto chunk = std::make_unique<AccelChunk_Uncompressed>();
    chunk->samples = {64, 128, 128};
    single->chunkList.chunks.push_back(std::move(chunk));
    single->chunkList.chunkStarts = {0};
    single->chunkList.totalSamples = 1;
    EXPECT_EQ(analyse(vane, *single), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(analyse(core, *single), AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(analyser.mainRanges.empty());

    // A three-axis recording without samples is analysed into nothing.
    const auto empty = section(3, 20, 0, 0);
    EXPECT_EQ(analyse(vane, *empty), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(analyse(core, *empty), AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(analyser.mainRanges.empty());
}

TEST_F(AlgorithmChecksTest, OneAxisSamplesAreTakenAsTheyAreOrInverted)
{
    KivAnalysisAlgorithm_VbEquivalent core;
    // At 10 samples a second the 300 samples map one to one onto the list, hence 0 .. 299. The
    // value 240 is above the upper threshold of 77, so all of it is upright.
    const auto oneAxis = section(1, 10, 300, 240);
    ASSERT_EQ(analyse(core, *oneAxis), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(core.upThreshold, 77);
    EXPECT_EQ(core.downThreshold, 48);
    EXPECT_EQ(spans(analyser.mainRanges), (std::vector<Span>{{0, 299, U}}));

    AlgorithmParams_VbEquivalent inverted;
    inverted.invertData = true;
    // The flag has to survive the copy made by name. Inverted, the same samples lie below the
    // lower threshold of 48 and turn sedentary from end to end.
    const auto copied = AlgorithmParams::copyByName(inverted);  // as the file manager hands it on
    ASSERT_EQ(analyse(core, *oneAxis, *copied), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(spans(analyser.mainRanges), (std::vector<Span>{{0, 299, S}}));  // 255 - 240 = 15
}

TEST(VaneAlgorithm, TheAnalyserRunsTheCoreForTheCodeVane)
{
    auto run = runMora(walkBetweenSits(60));
    KivAnalyser analyser;
    // The key asked for and the code reported differ here: the core is found under its own name
    // but answers as VANE.
    analyser.runAnalysis(*run->parser, run->validator, "ANALYSIS_VB_EQUIVALENT", AlgorithmParams());
    EXPECT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(analyser.getAlgorithmCode(), "VANE");
    EXPECT_EQ(typesOf(analyser.mainRanges), (std::vector<int>{S, U, W, U, S}));
    EXPECT_EQ(spans(analyser.taggedRanges.getRangeList(2)).size(), 1u);
    // Rising at 600 s and sitting down again at 720 s.
    EXPECT_EQ(analyser.countSedentaryToUprightTransitions(0, 20000), 1u);
    EXPECT_EQ(analyser.countUprightToSedentaryTransitions(0, 20000), 1u);
}

TEST(VaneAlgorithm, RegisteredByKeyAndTheStageCountsItsProgress)
{
    KivAnalyser analyser;  // registers the algorithms
    for (const char* key : {"VANE", "ANALYSIS_VB_EQUIVALENT"}) {
        const auto algorithm = createFromRegistry(getAnalysisAlgorithmRegistry(), key);
        ASSERT_NE(algorithm, nullptr) << key;
        EXPECT_EQ(algorithm->name, key);
    }
    // The name alone would not show which class was made, hence the cast. The created object is
    // gone at the end of this statement, so the pointer may be compared but not kept.
    EXPECT_NE(
        dynamic_cast<KivAnalysisAlgorithm_VANE*>(createFromRegistry(getAnalysisAlgorithmRegistry(), "VANE").get()),
        nullptr);

    AnalysedRecording a(ScriptedRecording().sitting(kMinute));
    VaneStage stage;
    // Starts the stage with progress already at one half; it still has to finish at exactly 1 and
    // not beyond.
    stage.progress = 0.5;
    runVaneStage(stage, a.section(), a.analyser.mainRanges, a.analyser.taggedRanges);
    EXPECT_EQ(stage.progress.load(), 1.0);
    EXPECT_EQ(typesOf(a.analyser.mainRanges), (std::vector<int>{S}));
}

}  // namespace
}  // namespace kiv::test
