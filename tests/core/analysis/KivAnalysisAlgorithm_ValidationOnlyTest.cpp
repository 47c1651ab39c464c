/*
 * Runs the validation-only algorithm on hand-made accelerometer sections and checks the status it
 * returns and the ranges it leaves behind. The fixture holds one analyser, validator, parameter
 * set and algorithm; analyse() ties them together by passing the section, validator and parameters
 * as inputs and the analyser's lists as outputs. Results are therefore read from the analyser
 * after the call, and the validator's ranges must be filled before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/AlgorithmInputs.h"
#include "core/analysis/AlgorithmOutputs.h"
#include "core/analysis/AlgorithmParams.h"
#include "core/analysis/KivAnalyser.h"
#include "core/analysis/KivAnalysisAlgorithm_ValidationOnly.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {
namespace {

class ValidationOnlyTest : public testing::Test {
protected:
    std::int32_t analyse(const DatxDataSection& section)
    {
        const AlgorithmInputs inputs(section, validator, params);
        AlgorithmOutputs outputs(analyser.mainRanges, analyser.secondRanges, analyser.thirdRanges,
                                 analyser.eventRanges, analyser.taggedRanges, analyser.stepLevels, analyser.timeInBed);
        return algorithm.analyse(inputs, outputs);
    }

    // Sets just the header values, three axes, the rate and the sample count; no sample data is
    // stored, so the results rest on these numbers and the validator's ranges.
    static void recorded(DatxDataSection_Accelerometer& section, std::uint32_t samples, std::uint32_t rate)
    {
        section.settings.axes = 3;
        section.chunkList.settings.sampleRate = rate;
        section.chunkList.totalSamples = samples;
    }

    KivAnalyser analyser;  // registers the range classes
    DatxFileValidator validator;
    AlgorithmParams params;
    KivAnalysisAlgorithm_ValidationOnly algorithm;
};

TEST_F(ValidationOnlyTest, TheRecordingIsSedentaryCutByNonWearAndStuckOutput)
{
    DatxDataSection_Accelerometer section;
    recorded(section, 2000, 20);
    // A reference into the fixture's validator, so ranges added here are the ones analyse() passes
    // on.
    KivRangeDataList_Fast& validation = validator.getAlgorithm().ranges;
    validation.sampleFrequency = 20;
    // Sample numbers here count at 20 per second and the output counts at 10, so they halve:
    // non-wear 400 to 799 comes out as 200 to 399. The data error and the stillness leave no range
    // of their own; 50 to 99 and 800 to 899 stay sedentary.
    validation.addRange(100, 199, RANGE_DATA_ERROR);
    validation.addRange(400, 799, RANGE_NON_WEAR);
    validation.addRange(1200, 1399, RANGE_STUCK);
    validation.addRange(1600, 1799, RANGE_STILLNESS);

    ASSERT_EQ(analyse(section), AnalysisAlgorithm::kStatusOk);
    EXPECT_EQ(algorithm.getProgress(), 1.0);
    EXPECT_EQ(algorithm.sampleFrequency, 10u);
    // The second list carries the recording's rate of 20, not the 10 the algorithm works at.
    EXPECT_EQ(analyser.secondRanges.sampleFrequency, 20);
    std::vector<std::tuple<std::uint32_t, std::uint32_t, int>> spans;
    for (const auto& r : analyser.mainRanges.ranges())
        spans.emplace_back(r->firstSample, r->lastSample, r->type);
    // The sedentary span ends at 2000 / (20 / 10) = 1000, one past the last tenth of a second.
    EXPECT_EQ(spans, (std::vector<std::tuple<std::uint32_t, std::uint32_t, int>>{{0, 199, RANGE_SEDENTARY},
                                                                                 {200, 399, RANGE_NON_WEAR},
                                                                                 {400, 599, RANGE_SEDENTARY},
                                                                                 {600, 699, RANGE_STUCK},
                                                                                 {700, 1000, RANGE_SEDENTARY}}));
}

TEST_F(ValidationOnlyTest, SectionsItCannotReadAndEmptyRecordings)
{
    DatxDataSection_Accelerometer oneAxis;
    recorded(oneAxis, 2000, 20);
    // Rate and length match the accepted recording above, so the axis count alone causes the
    // refusal.
    oneAxis.settings.axes = 1;
    DatxDataSection_Accelerometer slow;
    // Three axes but 5 samples a second, below the algorithm's 10.
    recorded(slow, 2000, 5);
    DatxDataSection_KIV8 kiv8;
    for (const DatxDataSection* refused : {static_cast<const DatxDataSection*>(&oneAxis),
                                           static_cast<const DatxDataSection*>(&slow),
                                           static_cast<const DatxDataSection*>(&kiv8)}) {
        EXPECT_EQ(analyse(*refused), AnalysisAlgorithm::kStatusDataMismatch);
        EXPECT_TRUE(analyser.mainRanges.empty());
    }
    DatxDataSection_Accelerometer empty;
    // No samples is a valid result rather than a mismatch. The end formula would give 0 / 2 = 0,
    // and a range 0 to 0 would claim one sample, so the list must stay empty.
    recorded(empty, 0, 20);
    EXPECT_EQ(analyse(empty), AnalysisAlgorithm::kStatusOk);
    EXPECT_TRUE(analyser.mainRanges.empty());
}

}  // namespace
}  // namespace kiv
