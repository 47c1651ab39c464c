/*
 * Checks the activity and posture entries made from a recording, for three kinds of section that
 * yield them and one that does not. A test puts a section into the parser by device code, fills
 * its samples or records and calls run(), which returns the list held by the dice object. Raw
 * samples are cut at quarter minutes of the clock, while records carry finished sums and means
 * that go into one or more entries. With ROQ3S records the last posture outlives a run, so the
 * order of records and runs matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/analysis/DiceAbsSumDiff15s.h"
#include "core/analysis/KivAnalyser.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {
namespace {

// Counts of an 8-bit logger at 2 g: 64 is -1 g, 128 is 0 g, 192 is +1 g.
constexpr std::uint16_t kMinusG = 64;
constexpr std::uint16_t kZeroG = 128;
constexpr std::uint16_t kPlusG = 192;

class DiceAbsSumDiff15sTest : public testing::Test {
protected:
    // A parser holding a fresh section of the device's kind.
    DatxDataSection& sectionOf(int deviceCode)
    {
        // The device code decides which section class is created, so it has to be set before
        // createDataSection().
        parser.getHeader().deviceCode = deviceCode;
        parser.createDataSection();
        return parser.getDataSection();
    }

    // An accelerometer recording of `seconds` at `rate`, starting at `startSecond` of a minute,
    // whose samples all read (x, y, z).
    DatxDataSection_Accelerometer& recorded(int startSecond, int seconds, std::uint32_t rate, std::uint16_t x,
                                            std::uint16_t y, std::uint16_t z)
    {
        auto& section = dynamic_cast<DatxDataSection_Accelerometer&>(sectionOf(kAccelerometerDevice));
        DatxHeader& header = parser.getHeader();
        header.sampleRate = static_cast<int>(rate);
        header.startDateTime = DateTime(2026, 3, 2, 10, 0, startSecond);
        // addSeconds() changes the date in place, so the stop time begins as a copy of the start.
        header.stopDateTime = header.startDateTime;
        header.stopDateTime.addSeconds(seconds);
        section.settings.axes = 3;
        // The sample count matches the time between start and stop: 40 s at 10 per second give 400
        // samples in each channel.
        const std::size_t n = std::size_t(seconds) * rate;
        section.channels = {std::vector<std::uint16_t>(n, x), std::vector<std::uint16_t>(n, y),
                            std::vector<std::uint16_t>(n, z)};
        return section;
    }

    // The list belongs to the dice object and the next run refills it, so read it before running
    // again.
    const std::vector<DiceAbsSumDiffEntry>& run()
    {
        dice.run(parser, validator, analyser);
        return dice.getEntries();
    }

    static constexpr int kAccelerometerDevice = 16;  // an MK4
    DatxFileParser parser;
    DatxFileValidator validator;
    KivAnalyser analyser;
    DiceAbsSumDiff15s dice;
};

TEST_F(DiceAbsSumDiff15sTest, EntriesEndOnQuarterMinutesOfTheClock)
{
    struct Case {
        int startSecond;
        int seconds;
        std::vector<std::uint32_t> lengths;
    };
    // The first entry lasts until the next quarter minute, 8 s when starting at second 7. Whole
    // quarters follow, and the remainder loses a second: 40 - 8 - 30 leaves 2 s, recorded as 1,
    // and 100 - 90 leaves 10 s, recorded as 9.
    const Case cases[] = {
        {7, 40, {8, 15, 15, 1}},
        {0, 100, {15, 15, 15, 15, 15, 15, 9}},
        {0, 16, {15, 0}},  // the last entry ends a second early and may be empty
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startSecond);
        recorded(c.startSecond, c.seconds, 10, kZeroG, kZeroG, kPlusG);
        std::vector<std::uint32_t> lengths;
        for (const auto& entry : run())
            lengths.push_back(entry.seconds);
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST_F(DiceAbsSumDiff15sTest, EachEntryHasTheMovementAndFaceOfItsSamples)
{
    auto& section = recorded(0, 30, 10, kZeroG, kZeroG, kPlusG);
    // Upright for the first 15 s with x jittering by 2 counts; lying on the back afterwards. The
    // change between the two entries' samples belongs to neither.
    for (std::size_t i = 0; i < 150; ++i) {
        // x alternates between 64 and 66, so neighbouring samples differ by 2.
        section.channels[0][i] = static_cast<std::uint16_t>(kMinusG + 2 * (i % 2));
        section.channels[2][i] = kZeroG;
    }
    // 150 samples have 149 differences within the entry, 298 counts in all. The step from sample
    // 149 to 150 would add 62 on x and 64 on z if it were counted. The second entry has 14 s
    // because the last second is left off.
    EXPECT_EQ(run(), (std::vector<DiceAbsSumDiffEntry>{{15, 149 * 2, RANGE_UPRIGHT}, {14, 0, RANGE_LYING_BACK}}));
    EXPECT_EQ(dice.getLargestAbsSumDiff(), 298u);
}

TEST_F(DiceAbsSumDiff15sTest, Kiv8RecordsGiveAnEntryPerStartedQuarterMinute)
{
    auto& section = dynamic_cast<DatxDataSection_KIV8&>(sectionOf(DatxDataSection_KIV8::kDeviceCodeLaptac));
    for (const std::int32_t seconds : {16, 30, 31, 0}) {
        Kiv8SectionRecord r = Kiv8SectionRecord::gap(seconds);
        // A different sum per record shows which record an entry came from.
        r.absSumDiff = seconds + 100;
        r.meanX = kZeroG;
        r.meanY = kZeroG;
        r.meanZ = kPlusG;
        section.records.push_back(r);
    }
    std::vector<std::uint32_t> activity;
    for (const auto& entry : run()) {
        activity.push_back(entry.absSumDiff);
        EXPECT_EQ(entry.seconds, 15u);
        EXPECT_EQ(entry.postureCode, RANGE_LYING_BACK);
    }
    // Record lengths round up to quarter minutes, with at least one entry: 16 s and 30 s give 2,
    // 31 s gives 3 and 0 s still gives 1. An entry repeats the full sum of its record and not a
    // share of it.
    EXPECT_EQ(activity, (std::vector<std::uint32_t>{116, 116, 130, 130, 131, 131, 131, 100}));
    EXPECT_EQ(dice.getLargestAbsSumDiff(), 131u);
}

TEST_F(DiceAbsSumDiff15sTest, Roq3sRecordsKeepTheLastFaceBetweenSectors)
{
    auto& section = dynamic_cast<DatxDataSection_ROQ3S&>(sectionOf(41));
    const auto period = [](std::uint16_t x, std::uint16_t y, std::uint16_t z, std::int32_t periods) {
        RoqPeriodRecord r;
        r.meanX = x;
        r.meanY = y;
        r.meanZ = z;
        r.periods = periods;
        r.absSumDiff = 40;
        return r;
    };
    // Pitched 55 degrees with a roll of 135 degrees: between the sectors of the rule.
    const RoqPeriodRecord between = period(kMinusG, 160, 96, 1);
    // With no earlier posture the in-between record reads as lying on the back; after the upright
    // record it reads as upright. Here +1 g along z means upright, unlike in the tests above. The
    // second record covers 2 periods and yields two entries, so four records make five.
    section.records = {between, period(kZeroG, kZeroG, kPlusG, 2), between, period(kMinusG, 160, kZeroG, 1)};
    std::vector<std::int32_t> codes;
    for (const auto& entry : run()) {
        codes.push_back(entry.postureCode);
        EXPECT_EQ(entry.absSumDiff, 40u);
    }
    EXPECT_EQ(codes, (std::vector<std::int32_t>{RANGE_LYING_BACK, RANGE_UPRIGHT, RANGE_UPRIGHT, RANGE_UPRIGHT,
                                                RANGE_LYING_LEFT}));
    // The largest sum stays 0 for these records although their entries carry 40.
    EXPECT_EQ(dice.getLargestAbsSumDiff(), 0u);
    // The face carries over into the next run.
    section.records = {between};
    ASSERT_EQ(run().size(), 1u);
    // This calls run() a second time; the in-between record leaves the posture as it was, so the
    // result does not change.
    EXPECT_EQ(run().front().postureCode, RANGE_LYING_LEFT);
}

TEST_F(DiceAbsSumDiff15sTest, OtherRecordFamiliesGiveNoEntries)
{
    auto& section = dynamic_cast<DatxDataSection_ROQ8&>(sectionOf(81));
    // Records are present, so the empty result comes from the kind of section and not from a lack
    // of data.
    section.records.resize(4);
    EXPECT_TRUE(run().empty());
}

}  // namespace
}  // namespace kiv
