/*
 * Runs the MORA day validation on scripted one-day recordings and compares the verdict with a
 * table of expected results. A row's lambda builds the recording, runMora validates it, and one
 * parameterised test checks the day's validity, its stepping and sitting faces and its ranges,
 * then the marks left on the chunks. The scripts written out in the table add up to 24 hours,
 * except the two that probe the length of a day, so a stretch made longer has to be taken off
 * another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "core/analysis/KivRangeType.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using emulator::LoggerFamily;
using emulator::Posture;
using test::fromMidnight;
using test::kHour;
using test::kMinute;
using test::ScriptedRecording;

// Text for failure messages. GoogleTest evaluates what is streamed into an expectation only when
// that expectation fails, so passing rows do not pay for it.
std::string describe(const DayDataCharacteristics& d)
{
    std::ostringstream out;
    out << "valid " << d.valid << " stepping face " << d.dominantSteppingFace << " sitting face "
        << d.dominantSittingFace << " still " << d.totalStillTime << " errors " << d.dataErrorTime << " samples "
        << d.firstSample << ".." << d.lastSample << "\n  per face (time, long still, stepping epochs, asd):";
    for (const int f : DiceFaceTable<double>::kOrder)
        out << " [" << f << ": " << d.timePerFace[f] << ", " << d.longStillTimePerFace[f] << ", "
            << d.steppingEpochsPerFace[f] << ", " << d.absSumDiffPerFace[f] << "]";
    return out.str();
}

std::string describe(const KivRangeDataList_Fast& ranges)
{
    std::ostringstream out;
    for (const auto& r : ranges.ranges())
        out << " [" << r->firstSample << ", " << r->lastSample << "] " << r->type;
    return out.str();
}

// A multiset leaves the order of the ranges out of the comparison but keeps repeats: a row listing
// RANGE_NON_WEAR twice fails if one such range, or three, are found.
std::multiset<int> rangeTypes(const KivRangeDataList_Fast& ranges)
{
    std::multiset<int> types;
    for (const auto& r : ranges.ranges())
        types.insert(r->type);
    return types;
}

// One row of the table: the recording and the two settings after it are the input, the remaining
// fields are what must come out.
struct DayCase {
    const char* name;
    // Held as a function so that the recording is built inside the running test and not while the
    // table is being registered.
    std::function<ScriptedRecording()> recording;
    int protocolHours;
    bool invertedWearCorrection;
    bool valid;
    int steppingFace;
    int sittingFace;
    std::multiset<int> ranges;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of DayCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const DayCase& c, std::ostream* out) { *out << c.name; }

class MoraDays : public testing::TestWithParam<DayCase> {};

TEST_P(MoraDays, JudgesTheDay)
{
    const DayCase& c = GetParam();
    auto run = test::runMora(c.recording(), c.protocolHours, c.invertedWearCorrection);
    // These two are assertions because everything below reads day 0: with a failed validation or
    // no day there would be nothing sound to compare.
    ASSERT_EQ(run->validator.getStatus(), DatxFileValidator::kStatusValidated);
    ASSERT_EQ(run->validator.getNumberOfDays(), 1);
    const DayDataCharacteristics& day = run->day(0);
    EXPECT_EQ(day.valid, c.valid) << describe(day);
    EXPECT_EQ(day.dominantSteppingFace, c.steppingFace) << describe(day);
    EXPECT_EQ(day.dominantSittingFace, c.sittingFace) << describe(day);
    EXPECT_EQ(rangeTypes(run->mora().ranges), c.ranges) << describe(run->mora().ranges);
    EXPECT_EQ(run->mora().validDayCount, c.valid ? 1u : 0u);
    EXPECT_EQ(run->mora().getProgress(), 1.0);

    // What the analysis will see on the chunks: non-wear states under the non-wear and stuck
    // stretches, mirrored chunks after an inverted-wear correction, flipped ones when misaligned.
    bool nonWear = false, inverted = false, aligned = false;
    // Each flag is set by a single matching chunk, so the checks below tell whether a mark occurs
    // in the recording, not where or how often.
    for (const auto& chunk : run->section().chunkList.chunks) {
        nonWear = nonWear || chunk->state == AccelChunk::kStateNonWear;
        inverted = inverted || chunk->inverted;
        aligned = aligned || chunk->aligned;
    }
    // The sum is taken before the comparison. A stuck range calls for non-wear chunks just as a
    // non-wear range does, while a data error does not: for {RANGE_DATA_ERROR} it is 0 + 0 > 0,
    // and a single non-wear chunk fails the row.
    EXPECT_EQ(nonWear, c.ranges.count(RANGE_NON_WEAR) + c.ranges.count(RANGE_STUCK) > 0);
    EXPECT_EQ(inverted, day.invertedWearCorrected);
    // The correction needs both the setting and an upside-down stepping face. The face stays
    // FACE_UPSIDE_DOWN in the day's result even when the chunks have been inverted, which is why
    // both upside-down rows expect the same face.
    EXPECT_EQ(day.invertedWearCorrected, c.invertedWearCorrection && c.steppingFace == FACE_UPSIDE_DOWN);
    EXPECT_EQ(aligned, c.sittingFace == FACE_FRONT);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MoraDays,
    testing::Values(
        DayCase{"WornDay10bit4g", [] { return test::wornDay(); }, 24, false, true, FACE_UPRIGHT, FACE_BACK, {}},
        DayCase{"WornDay8bit2g", [] { return test::wornDay(LoggerFamily::Micro); }, 24, false, true, FACE_UPRIGHT,
                FACE_BACK, {}},
        DayCase{"WornDay8bit40Hz",
                [] {
                    auto r = fromMidnight(LoggerFamily::MK4);
                    // Rate, bits and range code are set before the first stretch is added, so the
                    // whole script is recorded with them.
                    r.rate(40).bits(8).rangeCode(0);
                    test::restlessNight(r, 7);
                    return test::activeDay(r, 17);
                },
                24, false, true, FACE_UPRIGHT, FACE_BACK, {}},
        // Taken off for 20 hours: still far beyond the limit, and the unchanged output is also
        // reported as a stuck sensor over the same stretch.
        DayCase{"NonWearDay",
                [] {
                    auto r = fromMidnight();
                    // One minute of walking and 20 hours less that minute make 20 hours, and the
                    // active day adds 4. Only the stuck range is expected in the list, yet the
                    // chunks must still be marked as non-wear.
                    r.walking(kMinute).nonWear(20 * kHour - kMinute);
                    return test::activeDay(r, 4);
                },
                24, false, false, FACE_UPRIGHT, FACE_BACK, {RANGE_STUCK}},
        // Three and a half hours off: non-wear, which spreads to the seated bout that ended ten
        // minutes before; the day keeps under the still limit.
        DayCase{"NonWearAfternoon",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    test::activeDay(r, 10);
                    // 7 + 10 + 3.5 + 3 hours and the last 30 minutes of walking make 24.
                    r.nonWear(3.5 * kHour);
                    return test::activeDay(r, 3).walking(30 * kMinute);
                },
                24, false, true, FACE_UPRIGHT, FACE_BACK, {RANGE_NON_WEAR, RANGE_NON_WEAR}},
        DayCase{"SensorStuckForFourHoursAndAMinute",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    test::activeDay(r, 12);
                    // 14,460 s without change, just over four hours, gives a stuck range and an
                    // invalid day. The walk is a minute short of an hour, so 7 + 12 + 4 + 1 hours
                    // still make 24.
                    r.stuck(4 * kHour + kMinute);
                    return r.walking(kHour - kMinute);
                },
                24, false, false, FACE_UPRIGHT, FACE_BACK, {RANGE_NON_WEAR, RANGE_STUCK}},
        DayCase{"OutputUnchangedForJustUnderFourHours",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    test::activeDay(r, 13);
                    // The counterpart of the row above: 14,390 s gives no stuck range, and the day
                    // stays valid. The two rows place the limit between these lengths without
                    // fixing it to the second.
                    r.stuck(4 * kHour - 10);
                    return r.walking(10);
                },
                24, false, true, FACE_UPRIGHT, FACE_BACK, {RANGE_NON_WEAR, RANGE_NON_WEAR}},
        DayCase{"WornUpsideDown", [] { return test::upsideDownDay(); },
                24, false, false, FACE_UPSIDE_DOWN, FACE_BACK, {}},
        DayCase{"WornUpsideDownCorrected", [] { return test::upsideDownDay(); },
                24, true, true, FACE_UPSIDE_DOWN, FACE_BACK, {}},
        DayCase{"Misaligned", [] { return test::misalignedDays(); },
                24, false, true, FACE_UPRIGHT, FACE_FRONT, {}},
        // Nine motionless hours in bed: too much still time for the 24-hour protocol, within
        // the limit of the 14-hour one. Either way the night is non-wear and the unchanged
        // output a stuck stretch.
        DayCase{"MotionlessNight24HourProtocol",
                [] {
                    auto r = fromMidnight();
                    r.lying(Posture::LyingBack, 9 * kHour);
                    return test::activeDay(r, 15);
                },
                24, false, false, FACE_UPRIGHT, FACE_BACK, {RANGE_STUCK}},
        DayCase{"MotionlessNight14HourProtocol",
                [] {
                    auto r = fromMidnight();
                    // The same script as in the row above, so the different verdict comes from the
                    // protocol hours alone.
                    r.lying(Posture::LyingBack, 9 * kHour);
                    return test::activeDay(r, 15);
                },
                14, false, true, FACE_UPRIGHT, FACE_BACK, {RANGE_STUCK}},
        // Damaged sectors inside a bout of cycling: the whole moving chunk counts as data error
        // time, 50 minutes being allowed and 65 not.
        DayCase{"DamagedFiftyMinutes",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    r.sitting(20 * kMinute);
                    // The damage is placed before the cycling is added, while r.seconds() is still
                    // the start of that bout: 7 h 20 min, or 26,400 s. It runs from 26,430 s for
                    // 2,940 s to 29,370 s, leaving 30 clean seconds at either end of the 3,000 s
                    // bout.
                    r.damaged(r.seconds() + 30, 50 * kMinute - 60).cycling(50 * kMinute);
                    r.sitting(20 * kMinute).walking(30 * kMinute);
                    return test::activeDay(r, 15);
                },
                24, false, true, FACE_UPRIGHT, FACE_BACK, {RANGE_DATA_ERROR}},
        DayCase{"DamagedSixtyFiveMinutes",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    r.sitting(20 * kMinute);
                    r.damaged(r.seconds() + 30, 65 * kMinute - 60).cycling(65 * kMinute);
                    // The walk is 15 minutes shorter than in the row above to make up for the
                    // longer bout: 20 + 65 + 20 + 15 minutes are again two hours.
                    r.sitting(20 * kMinute).walking(15 * kMinute);
                    return test::activeDay(r, 15);
                },
                24, false, false, FACE_UPRIGHT, FACE_BACK, {RANGE_DATA_ERROR}},
        // A day must hold more than 86,220 s.
        DayCase{"Day86220Seconds",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    // 23 hours are 82,800 s and the walk adds 3,420 s, which gives exactly 86,220
                    // s: the limit itself is not enough.
                    return test::activeDay(r, 16).walking(kHour - 180);
                },
                24, false, false, FACE_UPRIGHT, FACE_BACK, {}},
        DayCase{"Day86221Seconds",
                [] {
                    auto r = fromMidnight();
                    test::restlessNight(r, 7);
                    // One second more of walking, 3,421 s, is all that turns the verdict.
                    return test::activeDay(r, 16).walking(kHour - 179);
                },
                24, false, true, FACE_UPRIGHT, FACE_BACK, {}}),
    [](const testing::TestParamInfo<DayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiv
