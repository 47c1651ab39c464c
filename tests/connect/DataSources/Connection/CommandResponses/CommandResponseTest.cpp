// The frame shared by every command: attempts, time-outs, marking, purging and the abort on a
// changed device count.
#include <gtest/gtest.h>

#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadCurrentAccelerations.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadSerialNumber.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "tests/connect/DataSources/Connection/CommandResponses/CommandFixture.h"

namespace kiv {
namespace {

using namespace testing_support;

class CommandFrame : public CommandFixture {};

// A family command that always marks, and only devices whose recording stopped badly.
class BadStopProbe : public CommandResponse {
public:
    BadStopProbe() : CommandResponse(ConnectionManager::SLOT_MK4, true) {}
    void run(ConnectionManager& manager, bool markTimeouts) override
    {
        const Settings settings{.description = "probing",
                                .pollPeriodMs = 50,
                                .timeLimitSeconds = 1,
                                .attempts = 2,
                                .allDevices = false,
                                .marking = Marking::AlwaysBadStop};
        runAttempts(manager, settings, markTimeouts, pendingConnected, commandByte('?', 0),
                    [](AttachedDevice&) { return false; });
    }
};

TEST_F(CommandFrame, ASilentLoggerIsAskedAgainAloneThenMarkedWhileTheOthersAreLeftAlone)
{
    const struct Case {
        bool family;
        int loggers;
        double attemptSeconds;
    } cases[] = {{false, 2, 6}, {false, 8, 12}, {true, 2, 6}, {true, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.family ? "family command, " : "all-devices command, ") << c.loggers);
        unplugAll();
        log.clear();
        std::vector<ScriptedPeer*> peers = scriptedLoggers(c.loggers);
        for (ScriptedPeer* peer : peers) {
            peer->replies['n'] = {0xF1, 0xF2, 0xF3, 0xF4, 0x00, 0xF5};
            peer->replies['l'] = {0xFF, 1, 2, 3, 0, 0, 0, 0, 0, 0};
        }
        ScriptedPeer& silent = *peers[1];
        silent.replies.clear();
        connectByHand();
        std::vector<int> purges;
        for (ScriptedPeer* peer : peers)
            purges.push_back(peer->purges);

        const std::uint8_t command = c.family ? 'l' : 'n';
        const auto start = clock.now();
        if (c.family)
            CR_ReadCurrentAccelerations(ConnectionManager::SLOT_MK4, true).run(*manager, true);
        else
            CR_ReadSerialNumber().run(*manager, true);
        EXPECT_GT(secondsSince(start), 3 * c.attemptSeconds);
        EXPECT_LT(secondsSince(start), 3 * c.attemptSeconds + 1.0);

        for (int i = 0; i < c.loggers; ++i) {
            const auto& peer = *peers[static_cast<std::size_t>(i)];
            AttachedDevice& device = deviceAt(i);
            EXPECT_EQ(countOf(peer.received, command), i == 1 ? 3u : 1u) << i;
            EXPECT_EQ(device.connectionFailed, i == 1) << i;
            EXPECT_FALSE(device.responseReceived) << i;
            // The silent logger's line still owes its replies: what comes of them is read off and
            // counted by the next request, not purged on its way in.
            if (i == 1)
                EXPECT_EQ(peer.purges, purges[static_cast<std::size_t>(i)]) << i;
            else
                EXPECT_GT(peer.purges, purges[static_cast<std::size_t>(i)]) << i;
        }
        EXPECT_EQ(countLines("timed out on"), 1);
        EXPECT_TRUE(log.contains(log::Level::WARNING, std::string("Device MK140002 timed out on ")
                                                          + (c.family ? "reading accelerations" : "reading serial number")));
    }
}

TEST_F(CommandFrame, BadStopMarkingIgnoresTheCallerAndSparesDevicesThatStoppedWell)
{
    std::vector<ScriptedPeer*> peers = scriptedLoggers(2);
    connectByHand();
    deviceAt(1).setBadStop(true);
    BadStopProbe().run(*manager, false);
    EXPECT_EQ(countOf(peers[0]->received, '?'), 2u);
    EXPECT_EQ(countOf(peers[1]->received, '?'), 2u);
    EXPECT_FALSE(deviceAt(0).connectionFailed);
    EXPECT_TRUE(deviceAt(1).connectionFailed);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device MK140002 timed out on probing"));
}

TEST_F(CommandFrame, WithoutMarkingASilentLoggerIsLeftAsItWas)
{
    scriptedLoggers(2)[0]->replies['r'] = {0, 190};
    connectByHand();
    CR_ReadBattery().run(*manager, false);
    EXPECT_FALSE(deviceAt(1).connectionFailed);
    EXPECT_FALSE(log.contains("timed out on"));
}

TEST_F(CommandFrame, WithNothingPendingNothingIsAskedAndOnlyLoggersStillUnreadAreMarked)
{
    scriptedLoggers(3);
    connectByHand();
    deviceAt(0).setDeviceInfoRead(true);  // read earlier
    deviceAt(1).setKivConnected(false);   // recording, or never connected
    deviceAt(2).connectionFailed = true;  // failed before
    const auto writes = bus.callCount(DriverCall::Write);
    const auto start = clock.now();
    CR_ReadBattery().run(*manager, true);
    deviceAt(0).setKivConnected(false);
    CR_ReadCurrentAccelerations(ConnectionManager::SLOT_MK4, true).run(*manager, true);
    EXPECT_LT(secondsSince(start), 0.01);
    EXPECT_EQ(bus.callCount(DriverCall::Write), writes);
    // The all-devices command marks and names the loggers it could not ask whose information
    // is still unread; the family command counts those it does not ask as answered.
    EXPECT_EQ(countLines("timed out on"), 2);
    for (int i : {1, 2})
        EXPECT_TRUE(log.contains(log::Level::WARNING,
                                 "Device " + deviceAt(i).getSerialNumber() + " timed out on reading battery"))
            << i;
    EXPECT_FALSE(deviceAt(0).connectionFailed);
    EXPECT_TRUE(deviceAt(1).connectionFailed);
}

// A command whose reply is taken on its own (not one that needs two alike).
TEST_F(CommandFrame, BytesBeyondTheReplyAreLeftForTheClosingPurge)
{
    scriptedLoggers(1)[0]->replies['u'] = {0, 0, 0, 0, 10, 0, 0, 0, 7, 7, 7};
    connectByHand();
    CR_ReadDeviceTime().run(*manager, false);
    EXPECT_TRUE(log.contains(log::Level::INFO, "Device time: "));
    EXPECT_EQ(bus.status(ports[0]).bytesRead, 8u);
    EXPECT_EQ(queuedBytes(deviceAt(0).getFtdiHandle()), 0u);
}

// A value that needs two replies alike: a clean logger is asked twice; one whose every reply
// has a byte over never gives a reply that counts, and is asked a bounded number of times.
TEST_F(CommandFrame, AValueNeedingTwoAlikeIsTakenOnlyFromWholeRepliesOnAQuietLine)
{
    const struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        bool taken;
        std::size_t asks;
    } cases[] = {
        {"clean", {0, 150}, true, 2},
        {"a byte over every time", {0, 150, 7}, false, 3 + 3},
        {"two bytes over every time", {0, 150, 7, 7}, false, 3 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        log.clear();
        ScriptedPeer& peer = *scriptedLoggers(1)[0];
        peer.replies['r'] = c.reply;
        connectByHand();
        CR_ReadBattery battery;
        battery.run(*manager, true);
        AttachedDevice& device = deviceAt(0);
        EXPECT_EQ(countOf(peer.received, 'r'), c.asks);
        EXPECT_FLOAT_EQ(device.getBatteryVoltage(), c.taken ? 150 / 46.3f : 0.0f);
        // A logger that answers but gives no battery value is no failed connection: it is left
        // without a value (and, by the connection, not set up).
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_EQ(battery.leftUnconfirmed(device), !c.taken);
        EXPECT_EQ(countLines("V)"), c.taken ? 1 : 0);
        EXPECT_EQ(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                        + ": no two replies alike on reading battery"),
                  !c.taken);
        EXPECT_EQ(queuedBytes(device.getFtdiHandle()), 0u);
    }
}

TEST_F(CommandFrame, AChangedCountAbortsEvenWhenEveryLoggerAnsweredAndKeepsTheValues)
{
    std::vector<ScriptedPeer*> peers = scriptedLoggers(3);
    peers[0]->replies['u'] = {0, 0, 0, 0, 10, 0, 0, 0};
    peers[1]->replies['u'] = {0, 0, 0, 0, 20, 0, 0, 0};
    connectByHand();
    deviceAt(2).setKivConnected(false);
    // The first cycle looks before the replies are in; the second reads both, and the count
    // changes just before that cycle ends.
    bus.onCall(DriverCall::ListDeviceCount, 2, [this](EmulatedBus& b) { b.unplug(ports[2]); });
    const int purgesBefore = peers[0]->purges;
    EXPECT_THROW(
        {
            try {
                CR_ReadDeviceTime deviceTime;
                deviceTime.run(*manager, true);
            } catch (const CommandResponse::ConnectionChangeDuringCommand& e) {
                EXPECT_STREQ(e.what(), "Connection change during command");
                throw;
            }
        },
        CommandResponse::ConnectionChangeDuringCommand);
    EXPECT_EQ(deviceAt(0).deviceTime.secondsUntil(deviceAt(1).deviceTime), 10);
    EXPECT_GT(peers[0]->purges, purgesBefore);
    EXPECT_FALSE(deviceAt(0).connectionFailed);
}

}  // namespace
}  // namespace kiv
