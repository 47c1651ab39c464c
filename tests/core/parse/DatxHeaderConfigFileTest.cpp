/*
 * Checks how DatxHeader::readConfigFile() fills a header from a numbered list of text lines and
 * the recording's name. The tests build a map from line number to text, let configText() turn it
 * into a stream and read that into a new header. From there they check the fields, the rules that
 * pick device type, rate and axes, and the way numbers and dates are converted. Lines that are no
 * numbers throw, while impossible dates do not.
 */
#include "core/parse/DatxHeader.h"
#include "tests/core/parse/ConfigFileFixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace kiv {
namespace {

using test::configText;
using test::threeAxisConfig;

// Uses EXPECT_EQ because the fatal ASSERT macros of GoogleTest cannot be used in a function that
// returns a value.
DatxHeader read(const std::map<int, std::string>& lines, const std::string& name = "REC0001")
{
    DatxHeader h;
    std::istringstream in(configText(lines));
    EXPECT_EQ(h.readConfigFile(in, name), 2);
    return h;
}

TEST(DatxHeaderConfigFileTest, ThreeAxisRecording)
{
    const DatxHeader h = read(threeAxisConfig());
    EXPECT_EQ(h.deviceType, 3);
    EXPECT_EQ(h.deviceCode, 3);
    EXPECT_EQ(h.sampleRate, 20);
    EXPECT_EQ(h.dataLayout, 3);
    EXPECT_EQ(h.startDateTime, DateTime(1995, 6, 1, 10, 20, 30));
    EXPECT_EQ(h.stopDateTime, DateTime(1995, 6, 2, 11, 21, 31));
    // Start and stop are one day, one hour, one minute and one second apart: 90061 seconds at 20
    // Hz give 1801220 samples.
    EXPECT_EQ(h.sampleCount, (86'400u + 3600 + 60 + 1) * 20);
    EXPECT_EQ(h.compression, 7);
    EXPECT_EQ(h.rangeCode, 0);
    EXPECT_EQ(h.bitResolution, 8);
    EXPECT_FALSE(h.serialKnown);
}

// The lines and name of one recording, with the type, code, rate and axis count they must lead to.
struct ModelCase {
    const char* what;
    std::map<int, std::string> lines;
    const char* name;
    int type;
    int code;
    int rate;
    int axes;
};

TEST(DatxHeaderConfigFileTest, ModelVariantAndTimersDecideTypeRateAndAxes)
{
    const ModelCase cases[] = {
        {"model 6, number 5: no rate table", {{5, "22"}, {6, "250"}, {33, "6"}, {36, "5"}}, "A", 0, 0, 10, 1},
        {"model 9 variant 1: rate table", {{5, "22"}, {6, "250"}, {33, "9"}, {36, "5"}, {37, "1"}}, "A", 0, 0, 20, 1},
        {"model 9, unknown timers", {{5, "1"}, {6, "2"}, {33, "9"}, {37, "1"}}, "A", 0, 0, 10, 1},
        {"model 9 variant 3", {{33, "9"}, {37, "3"}}, "A", 3, 3, 20, 3},
        {"model 1 is model 10 variant 3", {{33, "1"}}, "A", 3, 3, 20, 3},
        {"model 11 variant 3 layout 3", {{13, "3"}, {33, "11"}, {37, "3"}}, "A", 3, 3, 20, 2},
        {"model 11 variant 3, rate table", {{5, "184"}, {6, "254"}, {33, "11"}, {37, "3"}}, "A", 3, 3, 100, 3},
        {"model 6, small number keeps layout 7", {{13, "7"}, {33, "6"}, {36, "5"}}, "A", 0, 0, 10, 3},
        {"model 6, axis code", {{10, "2"}, {33, "6"}}, "A", 0, 0, 10, 2},
        {"model 6, large number", {{13, "7"}, {33, "6"}, {34, "1"}}, "A", 0, 0, 10, 1},
        {"model 8", {{5, "43"}, {6, "254"}, {13, "7"}, {33, "8"}}, "A", 0, 0, 70, 1},
        {"other model", {{5, "43"}, {6, "254"}, {33, "7"}}, "A", 0, 0, 70, 1},
        {"ROQ in the name", {{33, "7"}}, "myROQfile", 4, 2, 10, 1},
        {"empty file", {}, "A", 0, 0, 10, 1},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DatxHeader h = read(c.lines, c.name);
        EXPECT_EQ(h.deviceType, c.type);
        EXPECT_EQ(h.deviceCode, c.code);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.dataLayout, c.axes);
    }
}

TEST(DatxHeaderConfigFileTest, NumbersAreReadLikeTheStandardConversion)
{
    std::map<int, std::string> lines = threeAxisConfig();
    // As with std::stoi, leading blanks and a plus sign are accepted and text after the digits is
    // ignored, so this reads as hour 10.
    lines[14] = "  10 hours";
    lines[15] = "+20";
    lines[2] = "not a number, never read";
    const DatxHeader h = read(lines);
    EXPECT_EQ(h.startDateTime, DateTime(1995, 6, 1, 10, 20, 30));

    // Lines ending in a carriage return and a line feed must give the same values as plain ones.
    DatxHeader crlf;
    std::istringstream in(configText(threeAxisConfig(), "\r\n"));
    ASSERT_EQ(crlf.readConfigFile(in, "A"), 2);
    EXPECT_EQ(crlf.stopDateTime, DateTime(1995, 6, 2, 11, 21, 31));
}

struct BadLineCase {
    int line;
    const char* text;
    const char* error;
};

TEST(DatxHeaderConfigFileTest, LinesThatAreNoNumbersThrow)
{
    const BadLineCase cases[] = {
        {14, "ten", "invalid stoi argument"},
        {25, "-", "invalid stoi argument"},
        {33, "99999999999", "stoi argument out of range"},
        {27, "2147483000", "stoi argument out of range"},
    };
    for (const BadLineCase& c : cases) {
        std::map<int, std::string> lines = threeAxisConfig();
        lines[c.line] = c.text;
        DatxHeader h;
        std::istringstream in(configText(lines));
        try {
            h.readConfigFile(in, "A");
            // Without this a call that throws nothing would let the case pass.
            ADD_FAILURE() << "line " << c.line << " \"" << c.text << "\" was accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.line;
        }
    }
}

TEST(DatxHeaderConfigFileTest, ImpossibleDatesLeaveTheSampleCountAlone)
{
    std::map<int, std::string> lines = threeAxisConfig();
    // Day 30 with month 2 makes a 30 February, from which no length can be measured, so the count
    // stays 0 although the file is accepted.
    lines[16] = "30";
    lines[17] = '2';  // a char: gcc 12 falsely warns of an overlapping copy (-Wrestrict) for "2"
    lines[27] = "-1000";
    DatxHeader h;
    std::istringstream in(configText(lines));
    EXPECT_NO_THROW(EXPECT_EQ(h.readConfigFile(in, "A"), 2));
    EXPECT_EQ(h.sampleCount, 0u);
}

}  // namespace
}  // namespace kiv
