// A logger slower than most answers every command late, but whole and within the time the host
// gives that command. Such a logger is brought through like a prompt one: its replies still
// under way when a job ends are there, in order, when the next job looks at its line, however
// long nobody looked at it in between.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/KivUsbManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using emulator::LoggerFamily;

// The time the host gives each command's reply, by its byte, as the road asks them.
struct ReplyLimit {
    std::uint8_t command;
    std::chrono::milliseconds limit;
};
constexpr std::array<ReplyLimit, 17> kReplyLimits{{
    {'a', 10000ms}, {'v', 6000ms},  {'n', 6000ms},  {'r', 6000ms},  {'l', 6000ms}, {'H', 6000ms},
    {'m', 6000ms},  {'x', 10000ms}, {'j', 10000ms}, {'z', 10000ms}, {'i', 10000ms},
    // Asked again as the logger is set up, which waits less; and the set-up's echoes.
    {'u', 3000ms}, {'t', 3000ms}, {'g', 3000ms}, {'o', 1000ms}, {'w', 1000ms}, {'p', 1000ms},
}};

class SlowLoggerRoad : public testing_support::DeviceRoadFixture {};

// The battery test asks a slow logger again while its replies are under way, and ends with some
// of them still to come. The download has nothing to read from a logger that holds no
// recording. The user may then take a while to say "start a new recording": the replies came
// long before, and the set-up reads its own replies, not those.
TEST_F(SlowLoggerRoad, IsSetUpHoweverLongTheRoadLeftItsLineAlone)
{
    struct Case {
        const char* what;
        LoggerFamily family;
        // How long the user takes to answer the question before the set-up.
        std::chrono::seconds pause;
        bool batteryConnected = true;
    };
    const Case cases[] = {
        {"MK4, set up at once", LoggerFamily::MK4, 0s},
        {"MK4, set up a minute later", LoggerFamily::MK4, 60s},
        {"MK4 with its battery not connected, set up 40 s later", LoggerFamily::MK4, 40s, false},
        {"Micro, set up five minutes later", LoggerFamily::Micro, 300s},
        {"MK4Plus, set up a minute later", LoggerFamily::MK4Plus, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        emulator::LoggerEmulator& logger = machine.addLogger(c.family, 511);
        // Four fifths of each command's time limit.
        for (const ReplyLimit& limit : kReplyLimits)
            logger.variant().replyTimes[limit.command] = limit.limit * 4 / 5;
        logger.state().battery = 190;
        if (!c.batteryConnected) {
            logger.state().batteryJitter = 12;
            logger.state().batteryDisconnected = true;
        }
        bus.plug(portOf(logger, 0x21));
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        ASSERT_TRUE(device.isFullyConnected());
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        ASSERT_FALSE(device.batteryUnread);
        ASSERT_EQ(device.getBatteryConnected(), c.batteryConnected);
        ASSERT_GT(device.awaitedReplyBytes(), 0u) << "the battery test left no reply under way";
        download();
        ASSERT_EQ(device.getDownloadState(), DL_STATE_IGNORE) << "the logger holds a recording";
        clock.sleepFor(c.pause);
        program("SLOW");
        EXPECT_EQ(device.getProgrammingState(), PROG_STATE_SUCCESS);
        ASSERT_TRUE(device.clockSetTo.has_value());
        EXPECT_EQ(logger.state().clockSetValue, *device.clockSetTo) << "set up with its clock off";
    }
}

}  // namespace
}  // namespace kiv
