/*
 * Runs the time-in-bed detection on hand-built range lists and checks which beds, range types and
 * day flags come out. A test describes its days as a row of Parts; Detection lays them end to end
 * in the main list, gives the sedentary ones an orientation and adds a validation day for each 24
 * hours. Calling run() fills the bed list and the day records and retypes ranges of the main list
 * in place, so changes to the validation days must come before it. Expected beds are mostly given
 * as positions in the main list, which startOf and endOf turn into samples.
 */
#include <gtest/gtest.h>

#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DayDataCharacteristics.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv::test {
namespace {

// At 10 samples a second a minute is 60 * 10 = 600 samples, and 24 hours are 864000.
constexpr std::uint32_t kMin = 600;  // list samples a minute
constexpr int S = RANGE_SEDENTARY, U = RANGE_UPRIGHT, W = RANGE_STEPPING, N = RANGE_NON_WEAR,
              L1 = RANGE_PRIMARY_LYING, L2 = RANGE_SECONDARY_LYING;

// A stretch of the main list: its length in list samples, its type and, for sedentary
// stretches, whether it was spent on the left side (lying) or on the back (seated).
struct Part {
    std::uint32_t samples;
    int type;
    bool lying = false;
};

Part minutes(std::uint32_t m, int type, bool lying = false)
{
    return {m * kMin, type, lying};
}

// Days of 24 h from sample 0 of the list, worn upright and seated on the back face; the last
// part is drawn out to the end of the days.
struct Detection {
    // The parts are taken by value, so drawing out the last one leaves a caller's table of cases
    // unchanged. There must be at least one part, as back() is used on the vector.
    explicit Detection(std::vector<Part> parts, std::size_t dayCount = 1)
    {
        // Comes before the insertions, whose sedentary ranges must be KivRangeData_Sedentary
        // objects for the cast below to find them.
        registerAllRangeTypes();
        std::uint32_t total = 0;
        for (const Part& p : parts)
            total += p.samples;
        const auto daysLong = static_cast<std::uint32_t>(dayCount * 864000);
        // Parts of 120, 16, 10, 360 and 600 minutes make 663600 samples, so the last one grows by
        // 200400. A total beyond the days is not cut back.
        if (total < daysLong)
            parts.back().samples += daysLong - total;
        std::uint32_t first = 0;
        for (const Part& p : parts) {
            // Ranges include their last sample: 120 minutes from sample 0 end at 71999, and the
            // next part starts at 72000. A part of no samples would end before it starts.
            insertAll(main, {{first, first + p.samples - 1, p.type}});
            // The range just inserted is read back as the last in the list, which holds because
            // the parts are laid in time order. Other types fail the cast and get no orientation.
            if (auto* sedentary = dynamic_cast<KivRangeData_Sedentary*>(&main.range(main.count() - 1))) {
                const double seconds = p.samples / 10.0;
                // One orientation gets the whole length and the total equals it, so its share is
                // 100 %. Time on the back counts as seated because the days below have 2 as their
                // sitting face.
                sedentary->orientationStats.compressedSeconds[p.lying ? RANGE_LYING_LEFT : RANGE_LYING_BACK] = seconds;
                sedentary->orientationStats.compressedTotalSeconds = seconds;
            }
            first += p.samples;
        }
        for (std::size_t d = 0; d < dayCount; ++d) {
            DayDataCharacteristics day;
            // The days adjoin without a gap: day 1 runs from 864000 to 1727999, both included.
            day.firstSample = static_cast<std::uint32_t>(d * 864000);
            day.lastSample = day.firstSample + 863999;
            day.dominantSteppingFace = 1;
            day.dominantSittingFace = 2;
            days.push_back(day);
        }
        // Makes as many day records as there are validation days, since the tests look up the
        // result for validation day d under the same index.
        timeInBed.initialiseDays(DateTime(2026, 3, 2, 0, 0, 0), dayCount, false, false);
    }
    void run()
    {
        TimeInBedStage stage;
        detectTimeInBed(stage, days, main, beds, timeInBed);
    }
    std::vector<Span> bedSpans() const { return spans(beds); }
    std::vector<bool> mainBouts() const
    {
        std::vector<bool> out;
        // The cast is by reference, so a bed range of another class throws and fails the test
        // instead of being passed over.
        for (const auto& b : beds.ranges())
            out.push_back(dynamic_cast<const KivRangeData_TimeInBed&>(*b).mainBout);
        return out;
    }
    // Positions follow the order of the parts as long as detection changes the types of ranges
    // without splitting or joining them.
    std::uint32_t startOf(std::size_t position) const { return main.range(position).firstSample; }
    std::uint32_t endOf(std::size_t position) const { return main.range(position).lastSample; }

    KivRangeDataList_Fast main;
    KivRangeDataList_Fast beds;
    std::vector<DayDataCharacteristics> days;
    TibData timeInBed;
};

// The cases lie on both sides of the limits. A gap of 600 s is bridged, while 1320 s and 1500 s
// are not. A lying bout of 16 minutes joins the bed, but one of 12 minutes counts as interruption
// itself: 10 + 12 minutes make the 1320 s. The seated bout is interruption too, whatever its
// length of 16 minutes.
TEST(TimeInBedDetection, TheMainBoutExtendsAcrossShortInterruptions)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        // Position of the longest bout, from which the bed grows; it differs from bedFrom where
        // the bed was extended backwards.
        std::size_t mainPosition;
        std::size_t bedFrom;  // positions of the bed's first and last ranges
        std::size_t bedTo;
        // Types expected after the run. Interruptions inside the bed keep their own type, and
        // bouts left out of it stay sedentary here, the 30-minute one included: it is not made a
        // secondary bed.
        std::vector<int> types;
    };
    const Case cases[] = {
        {"10 minutes' walk and a 16-minute bout before",
         {minutes(120, U), minutes(16, S, true), minutes(10, W), minutes(360, S, true), minutes(600, U)}, 3, 1, 3,
         {U, L1, W, L1, U}},
        {"10 minutes' walk and a 12-minute bout before: 1320 s of interruption",
         {minutes(120, U), minutes(12, S, true), minutes(10, W), minutes(360, S, true), minutes(600, U)}, 3, 3, 3,
         {U, S, W, L1, U}},
        {"a 16-minute bout spent seated when the bed is lying",
         {minutes(120, U), minutes(16, S), minutes(10, W), minutes(360, S, true), minutes(600, U)}, 3, 3, 3,
         {U, S, W, L1, U}},
        {"after the bed, 5 minutes up, 20 minutes in bed, 5 minutes up, 30 more in bed",
         {minutes(60, U), minutes(360, S, true), minutes(5, U), minutes(20, S, true), minutes(5, W),
          minutes(30, S, true), minutes(600, U)},
         1, 1, 5, {U, L1, U, L1, W, L1, U}},
        {"25 minutes up after the bed end the walk",
         {minutes(60, U), minutes(360, S, true), minutes(25, U), minutes(30, S, true), minutes(600, U)}, 1, 1, 1,
         {U, L1, U, S, U}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detection d(c.parts);
        d.run();
        const TibDay& day = d.timeInBed.days[0];
        // A failed ASSERT leaves the whole test, so the cases after it are not run either.
        ASSERT_TRUE(day.bedFound);
        EXPECT_TRUE(day.mainBoutLying);
        EXPECT_EQ(day.bedFirst, d.startOf(c.bedFrom));
        EXPECT_EQ(day.bedLast, d.endOf(c.bedTo));
        // Ties the bed list to the day record: one span, with the same two ends.
        EXPECT_EQ(d.bedSpans(), (std::vector<Span>{{day.bedFirst, day.bedLast, RANGE_TIME_IN_BED}}));
        EXPECT_EQ(d.mainBouts(), std::vector<bool>{true});
        // The range's type is primary lying by now, yet the cast must still succeed: retyping has
        // to keep the object's class.
        EXPECT_TRUE(dynamic_cast<const KivRangeData_Sedentary&>(d.main.range(c.mainPosition)).chosenForBed);
        EXPECT_EQ(typesOf(d.main), c.types);
    }
}

TEST(TimeInBedDetection, AFurtherLongLyingBoutIsASecondaryBed)
{
    // A 3-hour and a 2-hour bout after midnight, an hour apart.
    Detection d({minutes(30, U), minutes(180, S, true), minutes(60, U), minutes(120, S, true), minutes(1050, U)});
    d.run();
    // The hour between the bouts is 3600 s, too long to bridge, so each becomes a bed of its own
    // instead of one long bed.
    EXPECT_EQ(d.bedSpans(), (std::vector<Span>{{d.startOf(1), d.endOf(1), RANGE_TIME_IN_BED},
                                               {d.startOf(3), d.endOf(3), RANGE_TIME_IN_BED}}));
    // The 180-minute bout is the main one; the 120-minute bout is still long enough for a
    // secondary bed.
    EXPECT_EQ(d.mainBouts(), (std::vector<bool>{true, false}));
    EXPECT_EQ(typesOf(d.main), (std::vector<int>{U, L1, U, L2, U}));
    // With two beds in the list, the day record must point to the main one.
    EXPECT_EQ(d.timeInBed.days[0].bedFirst, d.startOf(1));
}

// The limit itself is allowed: 960 minutes are 576000 samples and pass, 576001 do not, and then
// the day has no bed at all. In the third case 16 + 10 + 960 minutes would make 986, so the
// extension is dropped, the main bout stands alone and the day is not marked too long.
TEST(TimeInBedDetection, SixteenHoursInBedAtMost)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        bool bed;
        bool tooLong;
        // Not read when no bed is expected, hence the 0 in that case.
        std::size_t bedFrom;
    };
    const Case cases[] = {
        {"a main bout of exactly 16 h", {minutes(30, U), minutes(960, S, true), minutes(450, U)}, true, false, 1},
        {"one sample longer", {minutes(30, U), {960 * kMin + 1, S, true}, minutes(450, U)}, false, true, 0},
        {"extensions beyond 16 h fall back to the main bout",
         {minutes(4, U), minutes(16, S, true), minutes(10, W), minutes(960, S, true), minutes(450, U)}, true, false,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detection d(c.parts);
        d.run();
        const TibDay& day = d.timeInBed.days[0];
        EXPECT_EQ(day.bedFound, c.bed);
        EXPECT_EQ(day.bedTooLong, c.tooLong);
        if (c.bed) {
            EXPECT_EQ(day.bedFirst, d.startOf(c.bedFrom));
            EXPECT_EQ(d.bedSpans().size(), 1u);
        } else {
            EXPECT_TRUE(d.beds.empty());
        }
    }
}

TEST(TimeInBedDetection, DaysThatGetNoBedSayWhy)
{
    // Puts the flags in one vector, so that a comparison also catches a flag set without cause.
    // The expected lists use this order, with bedFound last.
    const auto flags = [](const TibDay& day) {
        return std::vector<bool>{day.lateStart,        day.singleRangeDay,  day.nonWearInDay, day.startsWithNonWear,
                                 day.nonWearDominates, day.unsuitableWear,  day.sideSitting,  day.bedFound};
    };
    {
        SCOPED_TRACE("logger off all night, no bout in the first 6 hours");
        // The only bout starts at minute 400, past the first 6 hours, which end at minute 360.
        Detection d({minutes(400, N), minutes(30, S, true), minutes(1010, U)});
        d.run();
        EXPECT_EQ(flags(d.timeInBed.days[0]),
                  (std::vector<bool>{false, false, true, true, true, false, false, false}));
    }
    {
        SCOPED_TRACE("non-wear ends before a bed starting more than 3 hours into the day");
        // Non-wear covers minutes 60 to 180 and the 5-hour bout starts at minute 240, four hours
        // into the day. It is refused despite its length, and non-wear neither opens nor dominates
        // the day.
        Detection d({minutes(60, U), minutes(120, N), minutes(60, U), minutes(300, S, true), minutes(900, U)});
        d.run();
        EXPECT_EQ(flags(d.timeInBed.days[0]),
                  (std::vector<bool>{false, false, true, false, false, false, false, false}));
    }
    {
        SCOPED_TRACE("one range all day");
        Detection d({minutes(1440, U)});
        d.run();
        EXPECT_EQ(flags(d.timeInBed.days[0]),
                  (std::vector<bool>{false, true, false, false, false, false, false, false}));
    }
    {
        SCOPED_TRACE("walking upside down is worn oddly enough; walking on the back is not");
        Detection d({minutes(30, U), minutes(400, S, true), minutes(1010, U)});
        // Set before run(), which reads the faces from the day. Side sitting is only noted: the
        // bed is still found.
        d.days[0].dominantSteppingFace = 6;
        d.days[0].dominantSittingFace = 3;
        d.run();
        EXPECT_EQ(flags(d.timeInBed.days[0]),
                  (std::vector<bool>{false, false, false, false, false, false, true, true}));
        // A new Detection, because the first run has already retyped the ranges of d. Stepping and
        // sitting face are now both 2, and the same 400-minute bout gives no bed.
        Detection odd({minutes(30, U), minutes(400, S, true), minutes(1010, U)});
        odd.days[0].dominantSteppingFace = 2;
        odd.run();
        EXPECT_EQ(flags(odd.timeInBed.days[0]),
                  (std::vector<bool>{false, false, false, false, false, true, false, false}));
    }
}

// Exactly 3 hours missing is still accepted; one minute more marks the day as a late start and
// costs it its bed. The day after is not affected.
TEST(TimeInBedDetection, AFirstDayMissingMoreThanThreeHoursStartsLate)
{
    for (const std::uint32_t missingMinutes : {180u, 181u}) {
        SCOPED_TRACE(missingMinutes);
        Detection d({minutes(30, U), minutes(400, S, true), minutes(1010, U), minutes(30, U), minutes(400, S, true),
                     minutes(1010, U)},
                    2);
        // The time is taken off the end of the record while its first sample stays 0, so it is the
        // missing length that counts. For 180 minutes the last sample is 1260 * 600 - 1 = 755999.
        d.days[0].lastSample = d.days[0].firstSample + (1440 - missingMinutes) * kMin - 1;
        d.run();
        EXPECT_EQ(d.timeInBed.days[0].lateStart, missingMinutes == 181u);
        EXPECT_EQ(d.timeInBed.days[0].bedFound, missingMinutes == 180u);
        EXPECT_TRUE(d.timeInBed.days[1].bedFound);
    }
}

TEST(TimeInBedDetection, ANightBegunTheEveningBeforeBelongsToTheDay)
{
    // Bed from 22:00 on day 0 to 06:00 on day 1: the range holding day 0's last sample is left
    // to day 1, where it starts before the day and is an early candidate.
    Detection d({minutes(1320, U), minutes(480, S, true), minutes(1080, U)}, 2);
    d.run();
    EXPECT_FALSE(d.timeInBed.days[0].bedFound);
    ASSERT_TRUE(d.timeInBed.days[1].bedFound);
    // The bed starts at sample 792000, before day 1 begins at 864000: a day's bed may reach back
    // into the day before.
    EXPECT_EQ(d.timeInBed.days[1].bedFirst, d.startOf(1));
    EXPECT_EQ(typesOf(d.main), (std::vector<int>{U, L1, U}));
}

TEST(TimeInBedDetection, ADayRecordEndingBeforeItStartsIsAnError)
{
    Detection d({minutes(30, U), minutes(400, S, true), minutes(1010, U)});
    // Sample numbers are unsigned, so a length taken from 5000 to 4000 would wrap to a huge value;
    // the record has to be refused instead.
    d.days[0].firstSample = 5000;
    d.days[0].lastSample = 4000;
    EXPECT_THROW(d.run(), SampleRange::InvalidSampleNumber);
}

TEST(TimeInBedDetection, LyingOrientationDependsOnTheSittingFace)
{
    registerAllRangeTypes();
    KivRangeData_Sedentary range(RANGE_SEDENTARY);
    // Compressed and uncompressed time are taken together: of 50 + 50 s, the back has 89 % and the
    // right side 11 %.
    range.orientationStats.compressedSeconds[RANGE_LYING_BACK] = 89.0;
    range.orientationStats.uncompressedSeconds[RANGE_LYING_RIGHT] = 11.0;
    range.orientationStats.compressedTotalSeconds = 50.0;
    range.orientationStats.uncompressedTotalSeconds = 50.0;
    // Sitting on the back face, 11 % on the right side is above a tenth; sitting on the right
    // face, the back counts as lying.
    EXPECT_TRUE(isLyingOriented(2, range));
    EXPECT_TRUE(isLyingOriented(3, range));
    EXPECT_TRUE(isLyingOriented(4, range));
    EXPECT_FALSE(isLyingOriented(1, range));
    // Now 10 of 100 s, exactly a tenth, which is not enough: the share must be above it.
    range.orientationStats.uncompressedSeconds[RANGE_LYING_RIGHT] = 10.0;
    EXPECT_FALSE(isLyingOriented(2, range));
    // With no time in total there is no share to work out. The 89 s on the back are still there,
    // and 89 / 0 would be infinite and pass for lying, so face 3, true above, must now give false.
    range.orientationStats.compressedTotalSeconds = range.orientationStats.uncompressedTotalSeconds = 0.0;
    EXPECT_FALSE(isLyingOriented(3, range));
}

}  // namespace
}  // namespace kiv::test
