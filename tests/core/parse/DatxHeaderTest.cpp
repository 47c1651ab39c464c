/*
 * Checks how a DatxHeader turns raw recorder fields into texts, durations and sample counts. The
 * tests set public fields by hand, call a getter or a derive step such as updateSampleCount or
 * parseVersionString, and compare the result. Derived fields go stale until their step runs, so
 * the order is always inputs first, then the step, then the check. Loops build a new header per
 * case so that nothing carries over. Bad input is expected to give a fixed text, a zero or an
 * unchanged field, not an exception.
 */
#include "core/parse/DatxHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

namespace kiv {
namespace {

TEST(DatxHeaderTest, ResetHeaderKnowsNothing)
{
    // The fields are moved off their defaults first, so that a reset that skips one of them shows
    // up below.
    DatxHeader h;
    h.deviceType = 4;
    h.serialKnown = true;
    h.startMode = 1;
    h.versionMajor = 8;
    h.setupHistory.resize(3);
    h.reset();
    EXPECT_EQ(h.getSerialNumberString(), "NO_SERIAL");
    EXPECT_EQ(h.getStartModeString(), "undefined");
    EXPECT_EQ(h.getStopReasonString(), "undefined");
    EXPECT_EQ(h.getDurationSeconds(), 0);
    EXPECT_EQ(h.getSetupDurationSeconds(), 0);
    // A header without a readable version text counts as major version 7, so reset goes to 7 and
    // not to 0.
    EXPECT_EQ(h.versionMajor, 7);
    EXPECT_TRUE(h.setupHistory.empty());
    EXPECT_EQ(h.startDateTime, DateTime());
}

// digits holds five values of 0 to 15: the first counts hundred thousands, the other four are the
// hex digits of one 16-bit number.
struct SerialCase {
    int deviceCode;
    int deviceType;
    bool altPrefix;
    std::array<std::uint8_t, 5> digits;
    const char* text;
};

// The number is first digit * 100000 + type * 10000 + the hex value of the other four digits. For
// 16/4 that is 0 + 40000 + 0x1234 (4660) = 44660. For 16/9 with {9, 15, 15, 15, 15} it is 900000 +
// 90000 + 65535 = 1055535, while codes 3 and 12 are expected to lose the leading 10 and show
// 55535. The letters in front depend on the device code and altSerialPrefix. A type of -1 gives
// NO_SERIAL even though serialKnown is set.
TEST(DatxHeaderTest, SerialTextByDeviceCode)
{
    const SerialCase cases[] = {
        {16, 4, false, {0, 1, 2, 3, 4}, "MK44660"},
        {12, 3, false, {9, 15, 15, 15, 15}, "MK995535"},
        {3, 9, false, {9, 15, 15, 15, 15}, "MK55535"},
        {12, 9, false, {9, 15, 15, 15, 15}, "MK55535"},
        {16, 9, false, {9, 15, 15, 15, 15}, "MK1055535"},
        {6, 6, true, {0, 0, 0, 1, 2}, "LT60018"},
        {8, 8, true, {1, 0, 0, 0, 5}, "180005"},
        {2, 4, false, {0, 0, 0, 0, 7}, "ROQ40007"},
        {41, 4, true, {0, 0, 0, 0, 7}, "VP40007"},
        {18, 9, true, {0, 0, 0, 0, 1}, "VP90001"},
        {-1, 4, false, {0, 0, 0, 0, 1}, "MK40001"},
        {16, -1, false, {0, 0, 0, 0, 1}, "NO_SERIAL"},
    };
    for (const SerialCase& c : cases) {
        DatxHeader h;
        h.deviceCode = c.deviceCode;
        h.deviceType = c.deviceType;
        h.altSerialPrefix = c.altPrefix;
        h.serialDigits = c.digits;
        h.serialKnown = true;
        EXPECT_EQ(h.getSerialNumberString(), c.text) << c.deviceCode << "/" << c.deviceType;
    }
}

// Of "400123" the 4 becomes the first digit and 123 = 0x7B becomes {0, 0, 7, 11}. The
// ten-thousands place is not taken from the text: deviceType stays 4 and supplies it when the
// number is printed, so "MK400123" comes back as "MK440123".
TEST(DatxHeaderTest, SerialFromTextTakesItsLastSixCharacters)
{
    DatxHeader h;
    h.deviceType = 4;
    h.deviceCode = 16;
    h.setSerialNumberFromString("MK400123");
    EXPECT_TRUE(h.serialKnown);
    EXPECT_EQ(h.serialDigits, (std::array<std::uint8_t, 5>{4, 0, 0, 7, 11}));
    EXPECT_EQ(h.deviceType, 4);
    EXPECT_EQ(h.getSerialNumberString(), "MK440123");

    // The last six characters are "12C456". The letter makes them unreadable as a number, so the
    // serial becomes unknown while the old digits stay in place.
    h.setSerialNumberFromString("AB12C456");
    EXPECT_FALSE(h.serialKnown);
    EXPECT_EQ(h.serialDigits, (std::array<std::uint8_t, 5>{4, 0, 0, 7, 11}));

    // A text shorter than six characters is ignored altogether. The flag is set again first,
    // because the previous step cleared it and a false value would prove nothing.
    h.serialKnown = true;
    h.setSerialNumberFromString("12345");
    EXPECT_TRUE(h.serialKnown);
    EXPECT_EQ(h.serialDigits, (std::array<std::uint8_t, 5>{4, 0, 0, 7, 11}));
}

TEST(DatxHeaderTest, ModeAndReasonTexts)
{
    const std::pair<int, const char*> modes[] = {
        {0, "Triggered"}, {1, "Immediate"}, {2, "Programmed time"}, {3, "undefined"}, {-1, "undefined"}};
    for (const auto& [mode, text] : modes) {
        DatxHeader h;
        h.startMode = mode;
        EXPECT_EQ(h.getStartModeString(), text);
    }
    // Stop reasons are matched as whole values and not as bits: 1 is undefined although 3 is a low
    // battery, and 2 and 3 share one text.
    const std::pair<int, const char*> reasons[] = {{0, "Memory full"},     {2, "Low battery"},
                                                   {3, "Low battery"},     {64, "Usb connected"},
                                                   {128, "Programmed time"}, {255, "Bad stop"},
                                                   {1, "undefined"},       {-1, "undefined"}};
    for (const auto& [reason, text] : reasons) {
        DatxHeader h;
        h.stopReason = reason;
        EXPECT_EQ(h.getStopReasonString(), text);
    }
}

// The span is 2 days, 2 hours, 34 minutes and 56 seconds, or 182096 s, which at 20 samples a
// second gives 3641920 samples.
TEST(DatxHeaderTest, DurationAndSampleCountFollowStartAndStop)
{
    DatxHeader h;
    h.sampleRate = 20;
    h.startDateTime = DateTime(2021, 3, 1, 10, 0, 0);
    h.stopDateTime = DateTime(2021, 3, 3, 12, 34, 56);
    h.updateSampleCount();
    EXPECT_EQ(h.getDurationSeconds(), 2 * 86'400 + 2 * 3600 + 34 * 60 + 56);
    EXPECT_EQ(h.sampleCount, static_cast<std::uint32_t>(h.getDurationSeconds()) * 20);
    unsigned days = 0, hours = 0, minutes = 0, seconds = 0;
    h.getDurationParts(days, hours, minutes, seconds);
    EXPECT_EQ((std::array<unsigned, 4>{days, hours, minutes, seconds}), (std::array<unsigned, 4>{2, 2, 34, 56}));

    // A stop before the start counts as an empty recording: both values become 0 instead of going
    // negative or wrapping in the unsigned count.
    h.stopDateTime = DateTime(2021, 3, 1, 9, 59, 59);
    h.updateSampleCount();
    EXPECT_EQ(h.sampleCount, 0u);
    EXPECT_EQ(h.getDurationSeconds(), 0);
}

// An impossible stop time leaves the count as it was, here 77, and must not throw. This differs
// from a default DateTime, which stands for an unknown time and sets the count to 0.
TEST(DatxHeaderTest, SampleCountKeepsItsValueForTimesThatAreNoCalendarDates)
{
    const DateTime notDates[] = {DateTime(2021, 2, 30, 0, 0, 0), DateTime(2021, 1, 1, 24, 0, 0),
                                 DateTime(1000, 1, 1, 0, 0, 0), DateTime(2021, 0, 1, 0, 0, 0)};
    for (const DateTime& t : notDates) {
        DatxHeader h;
        h.sampleRate = 10;
        h.sampleCount = 77;
        h.startDateTime = DateTime(2021, 1, 1, 0, 0, 0);
        h.stopDateTime = t;
        EXPECT_NO_THROW(h.updateSampleCount()) << t.toString();
        EXPECT_EQ(h.sampleCount, 77u) << t.toString();
    }
}

// 1000 flashes * 64 samples / 20 per second = 3200 s, or 53 min 20 s after the start. The
// milliseconds of the start carry over, and the sample count is brought up to date in the same
// call.
TEST(DatxHeaderTest, StopTimeFromLedFlashesIsSixtyFourSamplesPerFlash)
{
    DatxHeader h;
    h.sampleRate = 20;
    h.ledFlashCount = 1000;
    h.startDateTime = DateTime(2021, 3, 1, 10, 0, 0);
    h.startDateTime.millisecond = 250;
    h.setStopTimeFromLedFlashes();
    DateTime expected(2021, 3, 1, 10, 53, 20);
    expected.millisecond = 250;
    EXPECT_EQ(h.stopDateTime, expected);
    EXPECT_TRUE(h.stopTimeDerived);
    EXPECT_EQ(h.sampleCount, 3200u * 20);

    // With a rate of 0 no time can be computed from samples, so the stop time falls back to the
    // start instead of dividing by zero.
    h.sampleRate = 0;
    h.setStopTimeFromLedFlashes();
    EXPECT_EQ(h.stopDateTime, h.startDateTime);
}

TEST(DatxHeaderTest, SetupDurationRoundsBlocksOfSixtyFourSamples)
{
    DatxHeader h;
    h.sampleRate = 30;
    h.setupDurationBlocks = 10;
    EXPECT_EQ(h.getSetupDurationSeconds(), 21);  // 640 / 30 = 21.33
    h.setupDurationBlocks = 15;
    EXPECT_EQ(h.getSetupDurationSeconds(), 32);  // 960 / 30 = 32
}

TEST(DatxHeaderTest, VersionTextOfTheWritingSoftware)
{
    struct {
        const char* text;
        std::array<int, 4> version;
    } const cases[] = {
        {"v8.11.5.93", {8, 11, 5, 93}}, {"v8.10.x.1", {8, 0, 0, 0}},  {"v9.0.0.1", {7, 0, 0, 0}},
        {"8.11.5.93", {7, 0, 0, 0}},    {"v8.11.5", {7, 0, 0, 0}},    {"v8.1..2", {8, 0, 0, 0}},
        {"v8.1.2.3.4", {7, 0, 0, 0}},   {"v8.10.7.0", {8, 10, 7, 0}}, {"", {7, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        DatxHeader h;
        h.versionText = c.text;
        h.parseVersionString();
        EXPECT_EQ((std::array<int, 4>{h.versionMajor, h.versionMinor, h.versionPatch, h.versionBuild}), c.version)
            << c.text;
    }
}

// The two results are limited in different ways. A count too large for 32 bits becomes 0, while a
// duration too large for an int stops at the int maximum. At rate 100, 42949672 s gives 4294967200
// samples and still fits; one more second gives 4294967300 and does not, yet its duration is still
// reported.
TEST(DatxHeaderTest, SampleCountAndDurationNeverWrap)
{
    struct Case {
        const char* name;
        DateTime start;
        DateTime stop;
        int rate;
        std::uint32_t samples;
        int seconds;
    };
    const Case cases[] = {
        // 0x1'0000'0000 / 100 = 42,949,672.96 s: one second more no longer fits a 32-bit count.
        {"count just fits", DateTime(2020, 1, 1, 0, 0, 0), DateTime(2021, 5, 12, 2, 27, 52), 100, 4'294'967'200u,
         42'949'672},
        {"count does not fit", DateTime(2020, 1, 1, 0, 0, 0), DateTime(2021, 5, 12, 2, 27, 53), 100, 0u, 42'949'673},
        {"duration beyond an int", DateTime(2000, 1, 1, 0, 0, 0), DateTime(2099, 1, 1, 0, 0, 0), 1, 3'124'224'000u,
         std::numeric_limits<int>::max()},
        {"unknown start", DateTime(), DateTime(2026, 3, 9, 9, 0, 0), 20, 0u, 0},
        {"unknown stop", DateTime(2026, 3, 9, 9, 0, 0), DateTime(), 20, 0u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatxHeader h;
        h.sampleRate = c.rate;
        // 77 is none of the expected counts, so a 0 below proves that the update wrote it.
        h.sampleCount = 77;
        h.startDateTime = c.start;
        h.stopDateTime = c.stop;
        h.updateSampleCount();
        EXPECT_EQ(h.sampleCount, c.samples);
        EXPECT_EQ(h.getDurationSeconds(), c.seconds);
    }
}

}  // namespace
}  // namespace kiv
