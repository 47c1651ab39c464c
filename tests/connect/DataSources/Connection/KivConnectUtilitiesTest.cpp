// The byte primitives and the poll loops against ports of the emulated bus, in virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "connect/DataSources/Connection/KivConnectUtilities.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

class SerialPrimitives : public LinkFixture {};

TEST_F(SerialPrimitives, ReadReplyBytesGivesUpOnAShortReplyAndLeavesItQueued)
{
    auto& peer = plugScripted();
    peer.replies['q'] = std::vector<std::uint8_t>(20, 0x5A);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    ASSERT_EQ(writeCommandByte(handle, 'q'), 1u);

    std::uint8_t buffer[32] = {};
    const auto start = clock.now();
    EXPECT_EQ(readReplyBytes(handle, buffer, 32), 0u);
    EXPECT_GE(secondsSince(start), 0.100);
    EXPECT_LT(secondsSince(start), 0.110);
    EXPECT_EQ(queuedBytes(handle), 20u);

    EXPECT_EQ(readQueuedBytes(handle, buffer, 21), 0u);
    EXPECT_EQ(queuedBytes(handle), 20u);
    EXPECT_EQ(readQueuedBytes(handle, buffer, 20), 20u);
    EXPECT_EQ(buffer[19], 0x5A);
    FT_Close(handle);
}

TEST_F(SerialPrimitives, WriteCommandByteOnAClosedHandleWritesNothingAndStillPauses)
{
    plugScripted();
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    FT_Close(handle);
    const auto start = clock.now();
    EXPECT_EQ(writeCommandByte(handle, 'q'), 0u);
    EXPECT_DOUBLE_EQ(secondsSince(start), 0.005);
}

class PollLoops : public LinkFixture {
protected:
    static bool never(AttachedDevice&) { return false; }
    static bool always(AttachedDevice&) { return true; }
};

TEST_F(PollLoops, WithNothingPendingEachLoopMakesOnePass)
{
    plugLoggers(2);
    enumerate();
    struct Case {
        const char* name;
        double seconds;  // the loop's own pauses
        void (*loop)(ConnectionManager&, bool*, bool*);
    };
    const Case cases[] = {
        {"all devices", 0.0,
         [](ConnectionManager& m, bool* t, bool* c) {
             KivConnectUtilities::waitForAllDevices(m, 1, 100, never, always, t, c);
         }},
        {"send and wait", 0.2,
         [](ConnectionManager& m, bool* t, bool* c) {
             KivConnectUtilities::sendAndWaitForAllDevices(m, 1, 100, t, c, never, always, always);
         }},
        {"one list", 0.0,
         [](ConnectionManager& m, bool* t, bool* c) {
             KivConnectUtilities::waitForDevicesOfType(m, ConnectionManager::SLOT_MK4, 1, 100, t, c, never, always);
         }},
    };
    for (const Case& c : cases) {
        const auto counts = bus.callCount(DriverCall::ListDeviceCount);
        bool timedOut = true;
        bool changed = true;
        const auto start = clock.now();
        c.loop(*manager, &timedOut, &changed);
        EXPECT_NEAR(secondsSince(start), c.seconds, 0.001) << c.name;
        EXPECT_EQ(bus.callCount(DriverCall::ListDeviceCount) - counts, 1u) << c.name;
        EXPECT_FALSE(timedOut) << c.name;
        EXPECT_FALSE(changed) << c.name;
    }
}

TEST_F(PollLoops, TheListLoopCountsDevicesThatAreNotPendingAsAnswered)
{
    plugLoggers(2);
    enumerate();
    AttachedDevice& asked = deviceAt(0);
    AttachedDevice& spared = deviceAt(1);
    bool timedOut = false;
    KivConnectUtilities::waitForDevicesOfType(
        *manager, ConnectionManager::SLOT_MK4, 1, 100, &timedOut, nullptr,
        [&](AttachedDevice& d) { return &d == &asked; }, always);
    EXPECT_FALSE(asked.responseReceived);
    EXPECT_TRUE(spared.responseReceived);

    // The all-devices loop leaves devices it passes by as they are.
    spared.responseReceived = false;
    KivConnectUtilities::waitForAllDevices(
        *manager, 1, 100, [&](AttachedDevice& d) { return &d == &asked; }, always, &timedOut, nullptr);
    EXPECT_FALSE(spared.responseReceived);
}

TEST_F(PollLoops, AStillPendingDeviceKeepsTheLoopGoingPastItsLimitForOneLastPass)
{
    plugLoggers(1);
    enumerate();
    int passes = 0;
    bool timedOut = false;
    const auto start = clock.now();
    KivConnectUtilities::waitForAllDevices(
        *manager, 1, 300, always,
        [&](AttachedDevice&) {
            ++passes;
            return false;
        },
        &timedOut, nullptr);
    // Passes start at 0, 0.3, 0.6, 0.9 and 1.2 s; the last one sees the limit passed.
    EXPECT_EQ(passes, 5);
    EXPECT_TRUE(timedOut);
    EXPECT_NEAR(secondsSince(start), 1.5, 0.01);
}

TEST_F(PollLoops, AChangedDeviceCountEndsTheLoopAfterThatPass)
{
    plugLoggers(3);
    enumerate();
    bus.onCall(DriverCall::ListDeviceCount, 2, [this](EmulatedBus& b) { b.unplug(ports[1]); });
    int passes = 0;
    bool timedOut = true;
    bool changed = false;
    KivConnectUtilities::waitForAllDevices(
        *manager, 10, 100, always,
        [&](AttachedDevice&) {
            ++passes;
            return false;
        },
        &timedOut, &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(passes, 2 * 3);
    EXPECT_TRUE(log.contains(log::Level::INFO, "Number of devices changed during list update"));
}

// One logger pulled out and another plugged in at the same moment: the count stays, the port at
// a held device's index is another one.
TEST_F(PollLoops, ALoggerSwappedForAnotherAtTheSameCountEndsTheLoopAfterThatPass)
{
    struct Case {
        const char* name;
        std::size_t pulled;
        bool unknownList;  // the pulled port is held as an unrecognised device
    };
    const Case cases[] = {
        {"the first of three", 0, false},
        {"the last of three", 2, false},
        {"an unrecognised port", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        plugLoggers(2);
        if (c.unknownList)
            plugScripted("FT4ABC12");
        else
            plugLogger();
        enumerate();
        ASSERT_EQ(manager->getNumDevices(), 3);
        log.clear();
        bus.onCall(DriverCall::ListDeviceCount, 2, [this, pulled = ports[c.pulled]](EmulatedBus& b) {
            b.unplug(pulled);
            plugLogger();
        });
        int passes = 0;
        bool timedOut = true;
        bool changed = false;
        KivConnectUtilities::waitForAllDevices(
            *manager, 10, 100, always,
            [&](AttachedDevice&) {
                ++passes;
                return false;
            },
            &timedOut, &changed);
        EXPECT_TRUE(changed);
        EXPECT_FALSE(timedOut);
        // The unrecognised port is held but never visited.
        EXPECT_EQ(passes, 2 * (c.unknownList ? 2 : 3));
        EXPECT_FALSE(log.contains("Number of devices changed during list update"));
        EXPECT_TRUE(log.contains(log::Level::INFO, "port changed during list update"));
    }
}

// More ports than held devices: a count that only grew beside held devices that are all still on
// their ports, showing their serials, changes none of them, and the loop goes on with what it
// holds. A held logger pulled out or swapped for another while a port is added still ends it.
TEST_F(PollLoops, APortPluggedBesideTheHeldOnesChangesNothingUnlessAHeldOneWentToo)
{
    enum class Held { Listed, Opened };
    struct Case {
        const char* name;
        Held held;
        int pulled;  // the held port pulled out with the arrival; -1 for none
        bool sameSocket;  // another logger takes the pulled one's place on the tree
        bool changed;
    };
    const Case cases[] = {
        {"a logger beside listed ports", Held::Listed, -1, false, false},
        {"a logger beside open ports", Held::Opened, -1, false, false},
        {"the first pulled out, two plugged in", Held::Opened, 0, false, true},
        {"the last pulled out, two plugged in", Held::Opened, 2, false, true},
        {"the last swapped in its socket beside a listed port", Held::Listed, 2, true, true},
        {"the last swapped in its socket beside an open port", Held::Opened, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        plugLoggers(3);
        connectUpTo(c.held == Held::Opened ? 1 : 0);
        ASSERT_EQ(manager->getNumDevices(), 3);
        log.clear();
        bus.onCall(DriverCall::ListDeviceCount, 2, [this, &c](EmulatedBus& b) {
            if (c.pulled >= 0) {
                b.unplug(ports[static_cast<std::size_t>(c.pulled)]);
                if (c.sameSocket)
                    b.plug(loggerPort(LoggerFamily::MK4, 0x1999, 0x100 + static_cast<std::uint32_t>(c.pulled) + 1));
                else
                    plugLogger();
            }
            plugLogger();
        });
        bool timedOut = false;
        bool changed = !c.changed;
        KivConnectUtilities::waitForAllDevices(
            *manager, 1, 100, always, [](AttachedDevice&) { return false; }, &timedOut, &changed);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(timedOut, !c.changed);
        EXPECT_EQ(log.contains(log::Level::INFO, "Number of devices changed during list update"), c.changed);
    }
}

}  // namespace
}  // namespace kiv
