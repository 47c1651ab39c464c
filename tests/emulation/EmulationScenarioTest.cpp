// Reading the scenario file that plugs emulated loggers into the application's machine.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
    EXPECT_EQ(steps[0].action, EmulationScenario::Action::Plug);
    EXPECT_EQ(steps[0].family, LoggerFamily::MK4Plus);
    EXPECT_EQ(steps[0].serial, 101);
    EXPECT_EQ(steps[0].hours, 6.0);
    EXPECT_EQ(steps[1].family, LoggerFamily::Micro);
    EXPECT_EQ(steps[1].hours, 2.0);
    EXPECT_EQ(steps[2].at.count(), 12500);
    EXPECT_EQ(steps[2].action, EmulationScenario::Action::Unplug);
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
    EXPECT_EQ(steps[2].action, EmulationScenario::Action::Unplug);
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
        "ended quit\n"
        "3     plug   MK4 101\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_FALSE(steps[0].afterRoad);
    EXPECT_EQ(steps[0].at.count(), 3000);
    EXPECT_TRUE(steps[1].afterRoad);
    EXPECT_EQ(steps[1].action, EmulationScenario::Action::Unplug);
    EXPECT_TRUE(steps[2].afterRoad);
    EXPECT_EQ(steps[2].family, LoggerFamily::Micro);
    EXPECT_FALSE(steps[3].afterRoad);
    EXPECT_EQ(steps[3].whenFile, "/tmp/x");
    EXPECT_TRUE(steps[4].afterRoad);
    EXPECT_EQ(steps[4].action, EmulationScenario::Action::Quit);
    EXPECT_TRUE(EmulationScenario::plugsAny(steps));

    std::istringstream untimedPlugBefore("when /tmp/x plug MK4 1\nended unplug 1\n");
    EXPECT_EQ(EmulationScenario::parse(untimedPlugBefore).size(), 2u);
}

// What the scenario tells as it takes its steps, one line each, in order.
class StepsHeard : public EmulationScenario::Listener {
public:
    void plugged(int logger, std::string_view family, std::uint16_t serial) override
    {
        hear("plugged " + std::to_string(logger) + " " + std::string(family) + " " + std::to_string(serial));
    }
    void unplugged(std::uint16_t serial) override { hear("unplugged " + std::to_string(serial)); }
    void quitAsked() override { hear("quit"); }
    void over() override { hear("over"); }

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Waits until `count` lines have been heard: at most a minute, for a hung scenario, or as
    // long as given where a line must not come.
    bool heard(std::size_t count, std::chrono::milliseconds within = std::chrono::minutes(1)) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return lines_.size() >= count; });
    }

private:
    void hear(std::string line)
    {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// A step waiting for a road is held until the program tells the end of the road of the logger
// plugged in last, not that of an earlier one; every step taken, and the end of the steps, is
// told to the listener and logged.
TEST(EmulationScenario, AStepWaitsForTheEndOfTheRoadOfTheLoggerPluggedInLast)
{
    kiv::log::ScopedObserver observer;
    StepsHeard heard;
    std::istringstream text(
        "0     plug   MK4 101\n"
        "0     plug   Micro 102\n"
        "ended unplug 101\n"
        "ended quit\n");
    {
        EmulationScenario scenario;
        scenario.start(EmulationScenario::parse(text), &heard);
        ASSERT_TRUE(heard.heard(2));
        scenario.roadEnded(1);
        // A scenario that took the end of the first road for the last one unplugs at once: given
        // a second, it has. (On a sound scenario the wait always runs out, however slow the
        // machine.)
        EXPECT_FALSE(heard.heard(3, std::chrono::seconds(1)));
        scenario.stop();
        EXPECT_EQ(heard.lines(), (std::vector<std::string>{"plugged 1 MK4 101", "plugged 2 Micro 102"}))
            << "went on after the end of an earlier road";
    }
    std::istringstream again(
        "0     plug   MK4 101\n"
        "0     plug   Micro 102\n"
        "ended unplug 101\n"
        "ended quit\n");
    StepsHeard second;
    {
        EmulationScenario scenario;
        scenario.start(EmulationScenario::parse(again), &second);
        ASSERT_TRUE(second.heard(2));
        scenario.roadEnded(2);
        ASSERT_TRUE(second.heard(5));
    }
    EXPECT_EQ(second.lines(),
              (std::vector<std::string>{"plugged 1 MK4 101", "plugged 2 Micro 102", "unplugged 101", "quit", "over"}));
    EXPECT_TRUE(observer.contains("Scenario: plugged in logger 1: MK4 101"));
    EXPECT_TRUE(observer.contains("Scenario: unplugged 101"));
    EXPECT_TRUE(observer.contains("Scenario: no step left"));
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
        {"3", "plug, unplug or quit expected after the seconds"},
        {"3 plug MK5 1", "no logger family MK5"},
        {"3 plug MK4", "plug needs a family and a serial"},
        {"3 plug MK4 70000", "bad serial 70000"},
        {"3 plug MK4 1 6", "recording length like 2h expected, not 6"},
        {"3 plug MK4 1 0h", "recording length like 2h expected, not 0h"},
        // Longer than a logger records: the limit is named.
        {"3 plug MK4 1 337h", "a recording lasts at most 336h, not 337h"},
        {"3 plug MK4 1 336.5h", "a recording lasts at most 336h, not 336.5h"},
        {"3 unplug", "unplug needs a serial"},
        {"3 unplug 1 2", "unexpected 2"},
        {"3 shake 1", "unknown step shake"},
        {"3 quit now", "unexpected now"},
        {"when", "when needs a file"},
        // The file left out: its place taken by the step.
        {"when  plug MK4 1", "when needs a file before plug"},
        {"when unplug 1", "when needs a file before unplug"},
        {"when quit", "when needs a file before quit"},
        {"when /tmp/x", "when needs a file and then plug, unplug or quit"},
        {"ended", "ended needs plug, unplug or quit after it"},
        {"ended 3 unplug 1", "unknown step 3"},
        // A step that waits for a road needs a logger plugged in before it.
        {"ended unplug 1", "ended waits for the road of a logger plugged in before it, and none is"},
        {"ended plug MK4 1", "ended waits for the road of a logger plugged in before it"},
        {"ended unplug 1\nwhen /tmp/x plug MK4 1", "ended waits for the road of a logger plugged in before it"},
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

// A mark an editor may put before the first line does not show in it: it is named, not taken for
// what the line holds.
TEST(EmulationScenario, NamesAByteOrderMarkBeforeTheFirstStep)
{
    for (const char* first : {"3 plug MK4 1", "# a comment", ""}) {
        SCOPED_TRACE(first);
        std::istringstream text(std::string("\xEF\xBB\xBF") + first + "\n5 plug MK4 2\n");
        try {
            EmulationScenario::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const EmulationScenario::BadStep& bad) {
            EXPECT_EQ(std::string(bad.what()), "line 1: begins with a byte-order mark; save the file without it");
        }
    }
}

// A word the error repeats is cut to what a reader can take in, between whole characters, and
// the cut shows.
TEST(EmulationScenario, CutsALongWordItRepeats)
{
    const std::string longWord(100000, '7');
    std::string accented = "x";
    for (int i = 0; i < 50000; ++i)
        accented += "\xC3\xA9";
    struct Case {
        std::string line;
        const char* says;  // after "line 1: ", up to the word
    };
    const Case cases[] = {
        {"-7." + longWord + " plug MK4 1", "the seconds after start must lie between 0 and 1209600, not "},
        {"3 plug MK" + longWord + " 1", "no logger family "},
        {"3 plug MK4 " + longWord, "bad serial "},
        {"3 unplug " + longWord, "bad serial "},
        {"3 plug MK4 1 337." + longWord + "h", "a recording lasts at most 336h, not "},
        {"3 plug MK4 1 " + longWord, "recording length like 2h expected, not "},
        {"3 shake" + longWord, "unknown step "},
        {"3 quit " + longWord, "unexpected "},
        {"3 " + accented, "unknown step "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        std::istringstream text(c.line + "\n");
        try {
            EmulationScenario::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const EmulationScenario::BadStep& bad) {
            const std::string said = bad.what();
            const std::string head = std::string("line 1: ") + c.says;
            ASSERT_EQ(said.rfind(head, 0), 0u) << said.substr(0, 200);
            ASSERT_LE(said.size(), head.size() + 60) << said.substr(0, 200);
            ASSERT_EQ(said.substr(said.size() - 3), "...") << said;
            const std::string shown = said.substr(head.size(), said.size() - head.size() - 3);
            const std::size_t at = c.line.find(shown);
            ASSERT_NE(at, std::string::npos) << "not the word's beginning: " << said;
            EXPECT_NE(static_cast<unsigned char>(c.line[at + shown.size()]) & 0xC0, 0x80) << "cut in a character: " << said;
        }
    }
}

// Two loggers cannot share a serial on the machine: a plug-in of one whose serial is in already
// is refused when the scenario is read, by the order the steps are taken in, not written in.
TEST(EmulationScenario, RefusesAPlugInOfASerialThatIsInAlready)
{
    struct Case {
        const char* text;
        int refusedLine;  // 0: taken
        int inLine;  // the line that plugged it in
    };
    const Case cases[] = {
        {"3 plug MK4 1\n4 plug Micro 1\n", 2, 1},
        {"4 plug MK4 1\n3 plug MK4 1\n", 1, 2},
        {"3 plug MK4 1\n3 plug MK4 1\n", 2, 1},
        {"3 plug MK4 1\nended plug MK4 1\n", 2, 1},
        {"ended plug MK4 1\n3 plug MK4 1\n", 1, 2},
        {"3 plug MK4 1\n5 plug MK4 1\n5 unplug 1\n", 2, 1},
        // Another serial pulled out frees nothing.
        {"3 plug MK4 1\n4 unplug 2\n5 plug MK4 1\n", 3, 1},
        // A step waiting for a file comes after every timed one.
        {"3 plug MK4 1\nwhen /tmp/x unplug 1\n7 plug MK4 1\n", 3, 1},
        // Plugged in again once pulled out.
        {"3 plug MK4 1\n5 unplug 1\n7 plug Micro 1\n", 0, 0},
        {"3 plug MK4 1\n5 unplug 1\n5 plug MK4 1\n", 0, 0},
        {"3 plug MK4 1\nended unplug 1\nended plug MK4 1\nwhen /tmp/x unplug 1\nwhen /tmp/y plug MK4 1\n", 0, 0},
        {"3 plug MK4 1\n4 plug MK4 2\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream text(c.text);
        try {
            EmulationScenario::parse(text);
            EXPECT_EQ(c.refusedLine, 0) << "accepted";
        } catch (const EmulationScenario::BadStep& bad) {
            EXPECT_EQ(std::string(bad.what()), "line " + std::to_string(c.refusedLine) +
                                                   ": a logger with serial 1 is plugged in already, by line " +
                                                   std::to_string(c.inLine) + "; unplug it first");
        }
    }
}

TEST(EmulationScenario, TakesTheLastSecondAndTheLongestRecordingItAllows)
{
    std::istringstream text("1209600 plug MK4 1 336h\n");
    const auto steps = EmulationScenario::parse(text);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].at.count(), 1'209'600'000);
    EXPECT_EQ(steps[0].hours, 336.0);
}

}  // namespace
