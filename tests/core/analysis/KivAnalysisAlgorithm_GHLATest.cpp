/*
 * Exercises how the GHLA steps find a night's bed, using range lists built from bouts given in
 * minutes so that expected samples can be worked out by hand. Detection reads the main list, marks
 * the chosen sedentary bouts in it, writes the bed into a second list and its bounds into a day
 * record; the tests compare all three. The rule that stretches a bed beyond its bout is also
 * called directly, because it carries a running interruption from call to call. A scripted
 * recording finally goes through the whole analyser, where detection depends on validation and
 * range building having run first.
 */
#include <gtest/gtest.h>

#include "core/analysis/GhlaTimeInBed.h"
#include "core/analysis/KivAnalysisAlgorithm_GHLA.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "tests/core/analysis/AnalysedRecording.h"
#include "tests/core/analysis/ScriptedDays.h"

namespace kiv::test {
namespace {

constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING, N = RANGE_NON_WEAR;
// 10 samples × 60 seconds. The value holds only while the lists run at ten a second, so it has to
// change together with the `sampleFrequency` set in `layOut` and `Night`.
constexpr std::uint32_t kMin = 600;  // list samples a minute at 10 a second
constexpr std::uint32_t kHr = 60 * kMin;

// A range of a night, in minutes from the list's start; `lying` marks a sedentary bout spent
// lying.
struct Bout {
    std::uint32_t minutes;
    int type;
    bool lying = false;
};

// Lays the bouts end to end from sample 0.
void layOut(KivRangeDataList_Fast& list, const std::vector<Bout>& bouts)
{
    // Range classes are registered before the first range is added, because the casts to
    // `KivRangeData_Sedentary` here and in `Night` need objects of the real class in the list.
    registerAllRangeTypes();
    list.sampleFrequency = 10;
    std::uint32_t at = 0;
    for (const Bout& b : bouts) {
        // Both ends are inclusive, hence the -1: a 60-minute bout at 0 covers samples 0 to 35999
        // and the next one starts at 36000, without gap or overlap.
        list.addRange(at, at + b.minutes * kMin - 1, static_cast<KivRangeType>(b.type));
        // The pointer cast gives null for a range of another class, so `lying` has no effect on
        // upright, stepping or non-wear bouts.
        if (auto* sedentary = dynamic_cast<KivRangeData_Sedentary*>(&list.range(list.count() - 1)))
            sedentary->lyingOriented = b.lying;
        at += b.minutes * kMin;
    }
}

// One night taken through detection on construction. The bed list gets its frequency before the
// call, and the whole main list, from sample 0 to its last, serves as the day.
struct Night {
    KivRangeDataList_Fast main;
    KivRangeDataList_Fast beds;
    TibDay day;
    GhlaBedStage stage;

    explicit Night(const std::vector<Bout>& bouts)
    {
        layOut(main, bouts);
        beds.sampleFrequency = 10;
        detectTimeInBedGhlaForDay(stage, main, beds, 0, main.lastSampleNumber(), day);
    }

    // The reference cast throws `std::bad_cast` if range i is not sedentary, so callers check the
    // bout's type first. The same goes for `rank`.
    bool chosen(std::size_t i) const { return dynamic_cast<const KivRangeData_Sedentary&>(main.range(i)).chosenForBed; }
    std::int32_t rank(std::size_t i) const
    {
        return dynamic_cast<const KivRangeData_Sedentary&>(main.range(i)).candidateRank;
    }
};

// Lying bouts win once together they reach the four-hour mark: 5 h + 2 h = 7 h beats 6 h seated.
// With 3 h or 2 h of lying the longest bout is taken instead, lying or seated. A rank of 0 means
// the bout was no candidate, as for the 30-minute seated one.
TEST(GhlaBedBouts, LyingBoutsAreChosenWhenTheNightLiesLongEnough)
{
    struct Case {
        const char* what;
        std::vector<Bout> bouts;
        std::vector<bool> chosen;
        std::vector<std::int32_t> ranks;
    };
    const Case cases[] = {
        {"3 h lying alone: below 4 h, the longest is the bed",
         {{60, U}, {180, S, true}, {60, U}, {30, S}, {60, U}},
         {false, true, false, false, false},
         {0, 1, 0, 0, 0}},
        {"5 h and 2 h lying beside 6 h seated: only the lying ones",
         {{360, S}, {30, U}, {300, S, true}, {30, U}, {120, S, true}, {30, U}},
         {false, false, true, false, true, false},
         {1, 0, 2, 0, 3, 0}},
        {"3 h seated and 2 h lying: lying total short, the longest is the bed whatever it is",
         {{180, S}, {30, U}, {120, S, true}, {30, U}},
         {true, false, false, false},
         {1, 0, 2, 0}},
        {"off all night: no bed",
         {{30, U}, {480, N}, {30, U}, {300, S, true}, {30, U}},
         {false, false, false, false, false},
         {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Night night(c.bouts);
        for (std::size_t i = 0; i < c.chosen.size(); ++i) {
            // Entries for other types in `chosen` and `ranks` are placeholders that keep the
            // indexes aligned with the bouts; reading them through `Night` would throw.
            if (c.bouts[i].type != S)
                continue;
            EXPECT_EQ(night.chosen(i), c.chosen[i]) << c.what << ", range " << i;
            EXPECT_EQ(night.rank(i), c.ranks[i]) << c.what << ", range " << i;
        }
        bool any = false;
        for (const bool b : c.chosen)
            any = any || b;
        // The day has to agree with the marks: a bed is found exactly when some bout of the case
        // was expected to be chosen.
        EXPECT_EQ(night.day.bedFound, any) << c.what;
    }
}

// From the chosen bout the bed grows outwards over neighbouring ranges, and whatever was taken in
// after the last lying bout is given back when the walk ends. In the second case the bout ends at
// minute 380, then 10 min up and 20 min lying push the end to 410, while the walking after that is
// dropped.
TEST(GhlaBedWalk, ShortSpellsUpAreTakenInAndAnOvershootLeavesTheBedAgain)
{
    struct Case {
        const char* what;
        std::vector<Bout> bouts;  // the bed bout is range 2
        std::uint32_t bedFirstMinute;
        std::uint32_t bedLastMinute;
    };
    const Case cases[] = {
        {"10 min up, 5 min seated, 6 min walking: 16 min in a row ends the walk; none of it joins",
         {{60, S}, {20, U}, {300, S, true}, {10, U}, {5, S}, {6, W}, {60, S}},
         80, 380},
        {"a 20-minute lying bout keeps the 10 min up before it in bed; the walk after it leaves at the "
         "long seated bout",
         {{60, S}, {20, U}, {300, S, true}, {10, U}, {20, S, true}, {10, W}, {60, S}, {30, U}},
         80, 410},
        {"non-wear and 29 min up in a row end the walks; what they had taken in leaves",
         {{60, N}, {10, U}, {300, S, true}, {14, U}, {10, S}, {15, U}, {60, S}},
         70, 370},
    };
    for (const Case& c : cases) {
        Night night(c.bouts);
        // Stops the whole test rather than this case, since the bounds compared below mean nothing
        // without a bed.
        ASSERT_TRUE(night.day.bedFound) << c.what;
        EXPECT_EQ(night.day.bedFirst, c.bedFirstMinute * kMin) << c.what;
        // The table gives the minute at which the bed is over, so the last inclusive sample is one
        // less: 380 × 600 - 1 = 227999.
        EXPECT_EQ(night.day.bedLast, c.bedLastMinute * kMin - 1) << c.what;
        EXPECT_EQ(night.beds.count(), 1u) << c.what << ": " << ::testing::PrintToString(spans(night.beds));
        for (const auto& r : night.beds.ranges())
            EXPECT_EQ(r->type, RANGE_TIME_IN_BED) << c.what;
    }
}

TEST(GhlaBedWalk, InterruptionRule)
{
    const GhlaBedStage stage(10);
    KivRangeDataList_Fast list;
    layOut(list, {{300, S, true}, {10, U}, {16, S}, {5, W}, {15, S}, {40, N}, {20, S, true}, {1, W}, {30, 300}});
    const KivRangeData& bout = list.range(0);
    // Passed on from call to call and changed by them, so the order of the checks matters.
    // Starting at 5 instead of 0 shows that a seated pause leaves it alone and that lying clears
    // it. After the reset, 10 + 5 = 15 minutes up still continue the walk, and the one further
    // minute of range 7 ends it.
    std::int64_t interruption = 5;
    EXPECT_FALSE(continuesBedWalk(stage, bout, list.range(2), interruption));  // long seated beside a lying bed
    EXPECT_TRUE(continuesBedWalk(stage, bout, list.range(4), interruption));   // 15 min is a pause
    EXPECT_EQ(interruption, 5);
    EXPECT_TRUE(continuesBedWalk(stage, bout, list.range(6), interruption));  // lying: back in bed
    EXPECT_EQ(interruption, 0);
    EXPECT_TRUE(continuesBedWalk(stage, bout, list.range(1), interruption));
    EXPECT_TRUE(continuesBedWalk(stage, bout, list.range(3), interruption));  // 15 min up in a row
    EXPECT_FALSE(continuesBedWalk(stage, bout, list.range(7), interruption));
    EXPECT_FALSE(continuesBedWalk(stage, bout, list.range(5), interruption));
    EXPECT_TRUE(continuesBedWalk(stage, bout, list.range(8), interruption));  // cycling: any other type
    // A seated bed is not ended by a long seated bout.
    EXPECT_TRUE(continuesBedWalk(stage, list.range(2), list.range(2), interruption));
}

// Beds already in the list are judged against the day. If the one from hour 1 to hour 3 exists, it
// replaces the overlong bed; without such an alternative the overlong bed stays, so the day still
// has one. The main list is upright throughout and offers no bout to build a new bed from.
TEST(GhlaDayBed, ABedOverADayLongIsReplacedByOneThatEndsInTheDay)
{
    for (const bool inside : {true, false}) {
        registerAllRangeTypes();
        KivRangeDataList_Fast main;
        layOut(main, {{24 * 60, U}});
        KivRangeDataList_Fast beds;
        beds.sampleFrequency = 10;
        const std::uint32_t dayLast = 24 * kHr - 1;
        if (inside)
            beds.addRange(kHr, 3 * kHr - 1, RANGE_TIME_IN_BED);
        beds.addRange(4 * kHr, dayLast + 21 * kHr, RANGE_TIME_IN_BED);  // 25 h, over the day's end
        TibDay day;
        GhlaBedStage stage(10);
        detectTimeInBedGhlaForDay(stage, main, beds, 0, dayLast, day);
        ASSERT_TRUE(day.bedFound);
        EXPECT_EQ(day.bedFirst, inside ? kHr : 4 * kHr);
        EXPECT_EQ(day.sampleFrequency, 10);
        // Checks whatever beds remain after detection without fixing their number.
        for (const auto& b : beds.ranges())
            EXPECT_TRUE(dynamic_cast<const KivRangeData_TimeInBed&>(*b).mainBout);
    }
}

// The recording starts at 02:00 plus the given minutes, so the pair tests both sides of the limit:
// 02:59 is examined, 03:00 is not. Being examined also shows in the main list, where the lying
// bout changes to primary lying.
TEST(GhlaFirstDay, ExaminedWhenTheRecordingStartsBeforeThree)
{
    for (const auto& [minute, examined] : {std::pair{59, true}, {60, false}}) {
        KivRangeDataList_Fast main;
        layOut(main, {{30, U}, {300, S, true}, {60, U}, {24 * 60, U}});
        KivRangeDataList_Fast beds;
        beds.sampleFrequency = 10;
        DatxFileValidator validator;
        validator.setValidationAlgorithm("MORA");
        validator.recordingStart = DateTime(2026, 3, 2, 2, 0, 0);
        validator.recordingStart.addSeconds(minute * 60);
        ValidationAlgorithm& validation = validator.getAlgorithm();
        // Validation counts twenty samples a second while the range lists count ten, so the day's
        // bounds cannot be used on the lists without conversion: 1727999 here corresponds to
        // 863999 there.
        validation.ranges.sampleFrequency = 20;
        DayDataCharacteristics day;
        day.firstSample = 0;
        day.lastSample = 24 * 3600 * 20 - 1;
        day.sampleFrequency = 20;
        validation.days = {day};
        TibData data;
        data.initialiseDays(validator.recordingStart, 1, false, false);
        GhlaBedStage stage;
        detectTimeInBedGhla(stage, main, beds, validator, data);
        EXPECT_EQ(data.days[0].bedFound, examined) << minute;
        EXPECT_EQ(main.range(1).type, examined ? RANGE_PRIMARY_LYING : RANGE_SEDENTARY) << minute;
    }
}

TEST(GhlaAlgorithm, NightThroughTheAnalyser)
{
    auto run = runMora(nightThenActiveDay(20));
    KivAnalyser analyser;
    analyser.runAnalysis(*run->parser, run->validator, "GHLA", AlgorithmParams());
    ASSERT_EQ(analyser.status, AnalysisAlgorithm::kStatusOk);
    EXPECT_DOUBLE_EQ(analyser.getAlgorithmProgress(), 0.8);
    const TibDay& day = analyser.timeInBed.days.at(0);
    ASSERT_TRUE(day.bedFound);
    // Bounds are in tenths of a second, so the seven-hour night ends near 7 × 36000 = 252000, and
    // the tolerance of 600 is one minute.
    EXPECT_NEAR(day.bedFirst, 0, 600);
    EXPECT_NEAR(day.bedLast, 7 * 36000, 600);
    EXPECT_EQ(analyser.mainRanges.range(analyser.mainRanges.findRangeIndex(3 * 36000)).type, RANGE_PRIMARY_LYING);
    // No cadences: GHLA leaves them to CREA.
    for (const auto& r : analyser.mainRanges.ranges())
        if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(r.get())) {
            EXPECT_EQ(stepping->cadence, 0.0f);
        }
}

}  // namespace
}  // namespace kiv::test
