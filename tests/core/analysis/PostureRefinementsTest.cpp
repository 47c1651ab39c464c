/*
 * Tests the steps that refine a finished posture classification: step levels and their histogram,
 * cycling, seated transport, and still upright ranges turned sedentary. Tables of small cases feed
 * hand-made ranges to each step to fix its limits, and scripted recordings then run the analysis
 * first and the refinement after it. For cycling the order matters: levels are assigned, the
 * histogram yields a reference level, and the detector compares steps with it. Range bounds count
 * ten samples per second, while chunks count raw samples, here twice as many.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/analysis/KivAnalysisAlgorithm_VANE.h"
#include "core/analysis/KivAnalysisAlgorithm_VbEquivalent.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/PostureRefinements.h"
#include "core/analysis/StepLevelHistogram.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING;

// A stepping range whose step events carry the given levels, one event per sample from first.
KivRangeData_Stepping& addStepping(KivRangeDataList_Fast& list, std::uint32_t first, std::uint32_t last,
                                   const std::vector<std::uint16_t>& levels)
{
    // The types must be registered before the list can create a range. The caller has to pass no
    // more levels than the range has samples, since events are placed on consecutive samples
    // without a check against last.
    registerAllRangeTypes();
    list.addRange(first, last, RANGE_STEPPING);
    // Looked up by sample rather than by a fixed index, because the position depends on what the
    // list already holds.
    auto& range = dynamic_cast<KivRangeData_Stepping&>(list.range(list.findRangeIndex(first)));
    std::uint32_t sample = first;
    for (const std::uint16_t level : levels) {
        range.steps[sample].sample = sample;
        range.steps[sample].level = level;
        ++sample;
    }
    return range;
}

// Expands counts into one entry per event, in ascending level: {120: 1, 121: 2} becomes 120, 121,
// 121.
std::vector<std::uint16_t> levelsOf(const std::map<std::uint16_t, int>& counts)
{
    std::vector<std::uint16_t> levels;
    for (const auto& [level, count] : counts)
        levels.insert(levels.end(), static_cast<std::size_t>(count), level);
    return levels;
}

TEST(PostureRefinements, ReferenceLevelIsTheLargestPeakNearTheMidpoint)
{
    struct Case {
        const char* what;
        std::map<std::uint16_t, int> counts;
        std::int32_t referenceLevel, referenceCount, peakCountMaximum;
    };
    // With 64 counts per g and midpoint 128, half a g is 32, so a reference must lie in 96-160,
    // edges included. Neighbours are the recorded levels, not adjacent codes: 150 with 2 events is
    // no peak because 200 with 9 comes next. Without a peak in the window the result is the
    // midpoint with count 0, while peakCountMaximum still covers peaks outside it, as 9 at level
    // 200 shows.
    const std::vector<Case> cases{
        {"a plateau peaks at its first level", {{120, 3}, {126, 9}, {127, 9}, {140, 2}}, 126, 9, 9},
        {"a rise to the highest level has no peak", {{120, 1}, {121, 2}, {122, 5}}, 128, 0, 0},
        {"a peak beyond half a g is no reference", {{150, 2}, {200, 9}, {210, 1}}, 128, 0, 9},
        {"the lower of two equal peaks", {{110, 5}, {111, 1}, {120, 5}, {121, 1}}, 110, 5, 5},
        {"the window's edges count", {{96, 4}, {97, 1}, {160, 6}, {161, 1}}, 160, 6, 6},
    };
    for (const Case& c : cases) {
        KivRangeDataList_Fast list;
        addStepping(list, 0, 1000, levelsOf(c.counts));
        StepLevelHistogram histogram;
        buildStepLevelHistogram(histogram, list, 64, 128);
        EXPECT_EQ(histogram.referenceLevel, c.referenceLevel) << c.what;
        EXPECT_EQ(histogram.referenceCount, c.referenceCount) << c.what;
        EXPECT_EQ(histogram.peakCountMaximum, c.peakCountMaximum) << c.what;
    }
}

// Three strict limits apply: longer than 60 s, more than half of the step events above the
// threshold, and a level above the threshold, not on it. The margin follows the resolution: 15 at
// 8 bits and 2 g, four times that at 10 bits, and 3 at 8 g, so there 132 passes a threshold of
// 131.
TEST(PostureRefinements, CyclingNeedsAMinuteOfMostlyHighStrides)
{
    struct Case {
        const char* what;
        std::uint32_t samples;
        int rangeG, bits;
        std::vector<std::uint16_t> levels;
        int type;
    };
    // Reference level 128; at 8 bits and 2 g the margin is 15, so the threshold is 143.
    const std::vector<Case> cases{
        {"two thirds above", 601, 2, 8, {144, 144, 100}, RANGE_CYCLING},
        {"exactly 60 s", 600, 2, 8, {144, 144, 100}, W},
        {"half above is not more than half", 601, 2, 8, {144, 100}, W},
        {"at the threshold is not above", 601, 2, 8, {143, 143, 100}, W},
        {"10 bits: margin 60", 601, 2, 10, {188, 189, 189}, RANGE_CYCLING},
        {"10 bits: 60 above is not enough", 601, 2, 10, {188, 188, 189}, W},
        {"8 g: margin 3", 601, 8, 8, {132, 132, 100}, RANGE_CYCLING},
        {"no step events", 601, 2, 8, {}, W},
    };
    for (const Case& c : cases) {
        DatxDataSection_Accelerometer section;
        section.settings.rangeG = static_cast<std::uint32_t>(c.rangeG);
        section.settings.bitsPerAxis = c.bits;
        KivRangeDataList_Fast list;
        // Bounds are inclusive, hence the -1: 601 samples starting at 100 end at 700. Starting
        // away from 0 makes sure the length is taken from both bounds.
        addStepping(list, 100, 100 + c.samples - 1, c.levels);
        detectCycling(section, list, 128);
        EXPECT_EQ(list.range(0).type, c.type) << c.what;
    }
}

TEST(PostureRefinements, SeatedTransportNeedsLongVibratingSittingWithFewPostureChanges)
{
    struct Case {
        const char* what;
        std::uint32_t countsPerG, rate, samples, median, longMovements;
        double changeRate;
        int type;
    };
    const int T = RANGE_SEATED_TRANSPORT;
    // At 64 counts per g and 20 Hz the median must lie strictly between 500 and 4000. Either 256
    // counts per g or 40 Hz raises the lower bound to 1000, and at 40 Hz 7999 still passes. The
    // range must be longer than 3000 samples, which is five minutes, with at least one long
    // movement and a change rate below 0.5.
    const std::vector<Case> cases{
        {"inside the bounds", 64, 20, 3001, 501, 1, 0.4, T},
        {"the lower bound itself", 64, 20, 3001, 500, 1, 0.4, S},
        {"the upper bound itself", 64, 20, 3001, 4000, 1, 0.4, S},
        {"just below the upper bound", 64, 20, 3001, 3999, 1, 0.4, T},
        {"exactly five minutes", 64, 20, 3000, 1000, 1, 0.4, S},
        {"no long movement", 64, 20, 3001, 1000, 0, 0.4, S},
        {"half the minutes change posture", 64, 20, 3001, 1000, 1, 0.5, S},
        {"other resolutions double the bounds", 256, 20, 3001, 1000, 1, 0.0, S},
        {"other resolutions: inside", 256, 20, 3001, 1001, 1, 0.0, T},
        {"40 Hz doubles them again", 64, 40, 3001, 1000, 1, 0.0, S},
        {"40 Hz: inside", 64, 40, 3001, 7999, 1, 0.0, T},
    };
    registerAllRangeTypes();
    for (const Case& c : cases) {
        KivRangeDataList_Fast list;
        list.addRange(0, c.samples - 1, RANGE_SEDENTARY);
        auto& sitting = dynamic_cast<KivRangeData_Sedentary&>(list.range(0));
        // The statistics are written straight into the range, as the detector reads them from
        // there and no recording is needed.
        sitting.stillnessStats.medianAbsSumDiff15s = c.median;
        sitting.stillnessStats.longMovementCount = c.longMovements;
        sitting.orientationStats.changeRate = c.changeRate;
        detectSeatedTransport(c.countsPerG, c.rate, list);
        EXPECT_EQ(list.range(0).type, c.type) << c.what;
    }
}

// Tilts the thigh of every chunk starting in raw samples [first, last] away from vertical: a
// stand the recording kit cannot script, as its still postures are the six dice faces.
void tilt(DatxDataSection_Accelerometer& section, std::uint32_t first, std::uint32_t last)
{
    // A chunk is chosen by where it starts, so one that begins before first is left alone even if
    // it reaches into the span.
    for (auto& chunk : section.chunkList.chunks)
        if (chunk->startSample >= first && chunk->startSample <= last)
            chunk->orientation.pitchSegment = 4;
}

// Sitting, a minute of still standing from 122 s, sitting again; getting up and sitting down
// take two seconds of movement, which keeps the still stretches in chunks of their own.
ScriptedRecording standBetweenSits(bool walkAfter)
{
    ScriptedRecording r;
    r.sitting(2 * kMinute).moving(2, ScriptedRecording::Posture::Upright, 0.05, 3.0, 0.03).standing(kMinute);
    if (walkAfter)
        r.walking(kMinute);
    r.moving(2, ScriptedRecording::Posture::Upright, 0.05, 3.0, 0.03).sitting(2 * kMinute);
    return r;
}

TEST(PostureRefinements, StillUprightAwayFromSteppingBecomesSedentary)
{
    struct Case {
        const char* what;
        bool walkAfter;
        bool tilted;
        std::vector<int> before, after;
    };
    const std::vector<Case> cases{
        {"still standing is vertical and stays upright", false, false, {S, U, S}, {S, U, S}},
        {"a still thigh that is not vertical is sitting", false, true, {S, U, S}, {S}},
        {"next to stepping it is never reclassified", true, true, {S, U, W, U, S}, {S, U, W, U, S}},
    };
    for (const Case& c : cases) {
        AnalysedRecording a(standBetweenSits(c.walkAfter));
        KivAnalysisAlgorithm_VANE vane;
        ASSERT_EQ(a.analyse(vane), AnalysisAlgorithm::kStatusOk);
        // Confirms the starting point before refining; otherwise a different classification could
        // pass for an effect of the refinement.
        ASSERT_EQ(typesOf(a.analyser.mainRanges), c.before) << c.what;
        // Tilting comes after the analysis, so the main classification never sees it. Seconds 120
        // to 182 are raw samples 2400 to 3640, which covers the standing minute from 122 s.
        if (c.tilted)
            tilt(a.section(), 120 * 20, 182 * 20);

        reclassifyStillUpright(a.section(), a.analyser.mainRanges);
        // In the tilted case the middle range becomes sedentary and joins both neighbours, so
        // three ranges end as a single S.
        EXPECT_EQ(typesOf(a.analyser.mainRanges), c.after) << c.what;
    }
}

TEST(PostureRefinements, WalkingStepsGetTheirLevelAndStayStepping)
{
    AnalysedRecording a(ScriptedRecording().sitting(kMinute).walking(2 * kMinute).sitting(kMinute));
    KivAnalysisAlgorithm_VANE vane;
    ASSERT_EQ(a.analyse(vane), AnalysisAlgorithm::kStatusOk);
    KivRangeDataList_Fast& list = a.analyser.mainRanges;
    assignStepZLevels(a.section(), list);
    // Range sample 1000 is 100 s, inside the walk from 60 s to 180 s. The reference points into
    // the list and is read again after detectCycling, so the range object must stay in place until
    // then.
    const auto& stepping = dynamic_cast<const KivRangeData_Stepping&>(list.range(list.findRangeIndex(1000)));
    ASSERT_EQ(stepping.type, W);
    // Stops here if there are too few steps, because the code below dereferences the first and
    // second step.
    ASSERT_GT(stepping.steps.size(), 100u);

    // The first step measures nothing before it: the range's first z sample.
    std::vector<std::uint16_t> x, y, z;
    // Doubling turns the range sample into a raw sample. Selecting the same sample as first and
    // last yields exactly one value per channel.
    a.section().chunkList.selectSampleRange(stepping.firstSample * 2, stepping.firstSample * 2);
    a.section().chunkList.getChannels(x, y, z);
    EXPECT_EQ(stepping.steps.begin()->second.level, z[0]);
    // Every later stride swings the same way: the same level.
    const std::uint16_t walkingLevel = std::next(stepping.steps.begin())->second.level;
    for (auto step = std::next(stepping.steps.begin()); step != stepping.steps.end(); ++step)
        EXPECT_NEAR(step->second.level, walkingLevel, 2);

    const std::uint32_t perG = countsPerG(a.section());
    StepLevelHistogram histogram;
    buildStepLevelHistogram(histogram, list, perG, midpointCode(a.section()));
    EXPECT_NEAR(histogram.referenceLevel, walkingLevel, 2);
    // Needs the levels and the reference computed above. These steps sit at about the reference
    // itself, so they do not clear reference plus margin.
    detectCycling(a.section(), list, histogram.referenceLevel);
    EXPECT_EQ(stepping.type, W);  // walking is the reference, never above it
}

TEST(PostureRefinements, SeatedTransportOnScriptedRides)
{
    using P = ScriptedRecording::Posture;
    struct Case {
        const char* what;
        double sitMinutes, rideMinutes, vibrationG;
        int type;
    };
    // Seated, riding, seated again; the ride's vibration at 4 Hz. At 10 bits and 4 g the
    // median 15-second AbsSumDiff must lie between 1000 and 8000.
    const std::vector<Case> cases{
        {"a bus ride", 2, 10, 0.05, RANGE_SEATED_TRANSPORT},
        {"a gentler ride", 2, 10, 0.02, RANGE_SEATED_TRANSPORT},
        {"shaking harder than a ride", 2, 10, 0.3, S},
        {"no ride at all", 7, 0, 0.0, S},
        {"five minutes or less", 0, 4.5, 0.05, S},
    };
    for (const Case& c : cases) {
        ScriptedRecording r;
        r.sitting(c.sitMinutes * kMinute);
        // A ride of zero minutes is left out altogether, which makes that case 14 minutes of plain
        // sitting.
        if (c.rideMinutes > 0)
            r.moving(c.rideMinutes * kMinute, P::LyingBack, c.vibrationG, 4.0, 0.03);
        r.sitting(c.sitMinutes * kMinute);
        AnalysedRecording a(r);
        KivAnalysisAlgorithm_VbEquivalent core;  // fills the sedentary statistics
        ASSERT_EQ(a.analyse(core), AnalysisAlgorithm::kStatusOk);
        // The ride is scripted in the seated thigh position, so the analysis must merge sitting
        // and riding into one range. The detector then judges that whole range.
        ASSERT_EQ(typesOf(a.analyser.mainRanges), std::vector<int>{S}) << c.what;
        detectSeatedTransport(countsPerG(a.section()), a.section().settings.sampleRate, a.analyser.mainRanges);
        // The median spans the whole range: with 10 of 14 minutes riding, more than half of the
        // 15-second values come from the ride, so the sitting around it does not hide the
        // vibration.
        EXPECT_EQ(typesOf(a.analyser.mainRanges), std::vector<int>{c.type}) << c.what;
    }
}

}  // namespace
}  // namespace kiv::test
