// Reading the scenario file that plugs emulated loggers into the application's machine.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "emulation/EmulationScenario.h"

using kiv::emulator::LoggerFamily;
using kiv::emulation::EmulationScenario;

namespace {

TEST(EmulationScenario, ReadsStepsInTimeOrderWithCommentsAndDefaults)
{
    std::istringstream text(
        "# a logger comes and goes\n"
        "\n"
        "12.5 unplug 101   # pulled out\n"
        "3    plug   MK4Plus 101 6h\n"
        "4    plug   Micro 7\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].at.count(), 3000);
    EXPECT_TRUE(steps[0].plug);
    EXPECT_EQ(steps[0].family, LoggerFamily::MK4Plus);
    EXPECT_EQ(steps[0].serial, 101);
    EXPECT_EQ(steps[0].hours, 6.0);
    EXPECT_EQ(steps[1].family, LoggerFamily::Micro);
    EXPECT_EQ(steps[1].hours, 2.0);
    EXPECT_EQ(steps[2].at.count(), 12500);
    EXPECT_FALSE(steps[2].plug);
}

TEST(EmulationScenario, AStepGivenAFileInPlaceOfATimeComesAfterEveryTimedStep)
{
    std::istringstream text(
        "when /tmp/road-done unplug 101  # once the test says so\n"
        "3    plug   MK4 101\n"
        "200  plug   Micro 7\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].serial, 101);
    EXPECT_TRUE(steps[0].whenFile.empty());
    EXPECT_EQ(steps[1].serial, 7);
    EXPECT_TRUE(steps[1].whenFile.empty());
    EXPECT_FALSE(steps[2].plug);
    EXPECT_EQ(steps[2].serial, 101);
    EXPECT_EQ(steps[2].whenFile, "/tmp/road-done");
}

TEST(EmulationScenario, NamesTheLineThatCannotBeReadAndWhatItNeeds)
{
    struct Case {
        const char* line;
        const char* says;  // after "line 2: "
    };
    const Case cases[] = {
        {"plug MK4 1", "expected the seconds after start"},
        {"-1 plug MK4 1", "the seconds after start must lie between 0 and 1209600, not -1"},
        // Seconds too many to count in milliseconds on the clock would come round to now.
        {"1e10 plug MK4 101", "the seconds after start must lie between 0 and 1209600, not 1e10"},
        {"9.3e15 plug MK4 101", "between 0 and 1209600, not 9.3e15"},
        {"1e300 unplug 101", "between 0 and 1209600, not 1e300"},
        {"1209600.001 plug MK4 1", "between 0 and 1209600, not 1209600.001"},
        {"3", "plug or unplug expected after the seconds"},
        {"3 plug MK5 1", "no logger family MK5"},
        {"3 plug MK4", "plug needs a family and a serial"},
        {"3 plug MK4 70000", "bad serial 70000"},
        {"3 plug MK4 1 6", "recording length like 2h expected, not 6"},
        {"3 plug MK4 1 0h", "recording length like 2h expected, not 0h"},
        {"3 unplug", "unplug needs a serial"},
        {"3 unplug 1 2", "unexpected 2"},
        {"3 shake 1", "unknown step shake"},
        {"when", "when needs a file"},
        {"when unplug 1", "unknown step 1"},
        {"when /tmp/x", "when needs a file and then plug or unplug"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::istringstream text(std::string("# fine\n") + c.line + "\n");
        try {
            EmulationScenario::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const EmulationScenario::BadStep& bad) {
            const std::string said = bad.what();
            EXPECT_EQ(said.rfind("line 2: ", 0), 0u) << said;
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
    }
}

TEST(EmulationScenario, TakesTheLastSecondItAllows)
{
    std::istringstream text("1209600 unplug 1\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].at.count(), 1'209'600'000);
}

}  // namespace
