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

TEST(EmulationScenario, NamesTheLineThatCannotBeRead)
{
    for (const char* line : {"plug MK4 1", "-1 plug MK4 1", "3 plug MK5 1", "3 plug MK4", "3 plug MK4 70000",
                             "3 plug MK4 1 6", "3 plug MK4 1 0h", "3 unplug", "3 unplug 1 2", "3 shake 1",
                             "when", "when unplug 1", "when /tmp/x"}) {
        SCOPED_TRACE(line);
        std::istringstream text(std::string("# fine\n") + line + "\n");
        try {
            EmulationScenario::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const EmulationScenario::BadStep& bad) {
            EXPECT_EQ(std::string(bad.what()).rfind("line 2: ", 0), 0u) << bad.what();
        }
    }
}

}  // namespace
