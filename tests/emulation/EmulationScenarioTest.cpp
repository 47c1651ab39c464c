// Reading the scenario file that plugs emulated loggers into the application's machine.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Log.h"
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

// A step that waits for the road before it stands where a "when" step would: after the timed
// steps, in the order written, and the road it waits for is that of any logger plugged in before.
TEST(EmulationScenario, AStepThatWaitsForTheRoadBeforeItComesAfterEveryTimedStep)
{
    std::istringstream text(
        "ended unplug 101\n"
        "ended plug   Micro 102\n"
        "when  /tmp/x unplug 102\n"
        "3     plug   MK4 101\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FALSE(steps[0].afterRoad);
    EXPECT_EQ(steps[0].at.count(), 3000);
    EXPECT_TRUE(steps[1].afterRoad);
    EXPECT_FALSE(steps[1].plug);
    EXPECT_TRUE(steps[2].afterRoad);
    EXPECT_EQ(steps[2].family, LoggerFamily::Micro);
    EXPECT_FALSE(steps[3].afterRoad);
    EXPECT_EQ(steps[3].whenFile, "/tmp/x");
    EXPECT_TRUE(EmulationScenario::waitsForRoads(steps));

    std::istringstream untimedPlugBefore("when /tmp/x plug MK4 1\nended unplug 1\n");
    EXPECT_EQ(EmulationScenario::parse(untimedPlugBefore).size(), 2u);
}

// A step waiting for a road is held until the watcher tells the end of the road of the logger
// plugged in last (the file named by its number), not that of an earlier one; every step taken,
// and the end of the steps, is in the log for the watcher.
TEST(EmulationScenario, AStepWaitsForTheEndOfTheRoadOfTheLoggerPluggedInLast)
{
    const std::filesystem::path ends =
        std::filesystem::temp_directory_path() / ("kiv-road-ends-" + std::to_string(::getpid()));
    std::filesystem::create_directories(ends);
    kiv::log::ScopedObserver observer;
    std::istringstream text(
        "0     plug   MK4 101\n"
        "0     plug   Micro 102\n"
        "ended unplug 101\n");
    auto logged = [&](const std::string& line) {
        for (int i = 0; i < 100 && !observer.contains(line); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return observer.contains(line);
    };
    {
        EmulationScenario scenario;
        scenario.start(EmulationScenario::parse(text), ends);
        ASSERT_TRUE(logged("Scenario: plugged in logger 2: Micro 102"));
        std::ofstream(ends / "1").put('\n');
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(observer.contains("unplugged")) << "went on after the end of an earlier road";
        std::ofstream(ends / "2").put('\n');
        EXPECT_TRUE(logged("Scenario: unplugged 101"));
        EXPECT_TRUE(logged("Scenario: no step left"));
    }
    EXPECT_TRUE(observer.contains("Scenario: plugged in logger 1: MK4 101"));
    std::filesystem::remove_all(ends);
}

TEST(EmulationScenario, NamesTheLineThatCannotBeRead)
{
    for (const char* line : {"plug MK4 1", "-1 plug MK4 1", "3 plug MK5 1", "3 plug MK4", "3 plug MK4 70000",
                             "3 plug MK4 1 6", "3 plug MK4 1 0h", "3 unplug", "3 unplug 1 2", "3 shake 1",
                             "when", "when unplug 1", "when /tmp/x", "ended", "ended 3 unplug 1", "ended unplug 1",
                             "ended plug MK4 1", "ended unplug 1\nwhen /tmp/x plug MK4 1"}) {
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
