// Stages 2 and 6: the connect handshake with ready, recording, silent and odd loggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "connect/DataSources/Connection/ConnectionStage2.h"
#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

class Handshake : public LinkFixture {
protected:
    void runStage(bool repeat)
    {
        if (repeat)
            manager->connectAllStage6_KIV();
        else
            manager->connectAllStage2_KIV();
    }

    std::size_t countOf(const Bytes& bytes, std::uint8_t b) { return std::size_t(std::ranges::count(bytes, b)); }
};

TEST_F(Handshake, ReadyLoggersConnectInTheFirstPass)
{
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        manager->disconnectAll();
        plugLoggers(count == 1 ? 1 : 2);
        connectUpTo(1);
        const auto start = clock.now();
        manager->connectAllStage2_KIV();
        // 100 ms before the loop, then one pass of two 100 ms pauses.
        EXPECT_NEAR(secondsSince(start), 0.3, 0.005);
        EXPECT_FALSE(manager->cancelRequested);
        for (AttachedDevice* device : devices()) {
            EXPECT_TRUE(device->getKivConnected());
            EXPECT_FALSE(device->getActivelyRecording());
            EXPECT_FALSE(device->connectionFailed);
        }
        for (auto& logger : loggers)
            EXPECT_TRUE(logger->state().sessionOpen);
    }
}

TEST_F(Handshake, ARecordingLoggerAnswersKAndGivesItsSerialAndModel)
{
    plugLogger();
    LoggerEmulator& recording = plugLogger(LoggerFamily::MK4Plus);
    recording.state().activelyRecording = true;
    connectUpTo(1);
    const auto start = clock.now();
    manager->connectAllStage2_KIV();
    EXPECT_LT(secondsSince(start), 1.0) << "an answered K does not hold the loop open";

    AttachedDevice& device = deviceAt(1);
    EXPECT_TRUE(device.getActivelyRecording());
    EXPECT_FALSE(device.getKivConnected());
    EXPECT_EQ(device.getSerialDigits(), recording.identity().serialDigits());
    EXPECT_EQ(device.getDeviceType(), 7);
    EXPECT_EQ(device.getDeviceCode(), 15);
    EXPECT_TRUE(log.contains(log::Level::INFO, "KIV device is actively recording 1"));
    EXPECT_FALSE(log.contains("couldn't read active recording info"));
    EXPECT_TRUE(deviceAt(0).getKivConnected());
}

TEST_F(Handshake, TheRecordingRecordDecodesItsDigitBytes)
{
    ScriptedPeer& peer = plugScripted();
    peer.replies['c'] = {'K', 0xF0, 0x00, 0xF2, 0xF3, 0xF4, 0xF5, 0, 0, 0, 0, 0, 0, 0};
    connectUpTo(2);
    AttachedDevice& device = deviceAt(0);
    EXPECT_EQ(device.getSerialDigits(), (std::array<std::uint8_t, 5>{0, 5, 2, 3, 4}));
    EXPECT_TRUE(device.getHeader().serialKnown);
    EXPECT_EQ(device.getDeviceType(), 7);
    EXPECT_EQ(device.getDeviceCode(), 15);
    EXPECT_TRUE(device.getActivelyRecording());
}

TEST_F(Handshake, StageSixWaitsForTheRecordBehindAKAndWritesTheSerialBack)
{
    // Polling every millisecond, stage 6 sees the "K" before the 13 bytes behind it have
    // crossed the line; the record is waited for, not dropped.
    plugLogger();
    LoggerEmulator& recording = plugLogger(LoggerFamily::MK4Plus);
    recording.state().activelyRecording = true;
    connectUpTo(1);
    const auto start = clock.now();
    manager->connectAllStage6_KIV();
    EXPECT_GE(secondsSince(start), 2.0);
    EXPECT_LT(secondsSince(start), 2.2);

    AttachedDevice& device = deviceAt(1);
    EXPECT_FALSE(log.contains("couldn't read active recording info"));
    EXPECT_EQ(device.getSerialDigits(), recording.identity().serialDigits());
    EXPECT_EQ(device.getDeviceType(), 7) << "only the record tells a recording logger's model";
    EXPECT_TRUE(device.getActivelyRecording());
    EXPECT_FALSE(device.connectionFailed);
    const auto d = recording.identity().serialDigitBytes();
    ASSERT_TRUE(recording.state().serialWriteBack.has_value());
    EXPECT_EQ(*recording.state().serialWriteBack, (std::array<std::uint8_t, 5>{d[0], d[2], d[3], d[4], d[1]}));
    EXPECT_FALSE(loggers[0]->state().serialWriteBack.has_value());
    EXPECT_TRUE(deviceAt(0).getKivConnected());
}

// One noisy byte in the record a recording logger sends: the record is not believed until a
// second one agrees with it, so the serial written back is the logger's own.
TEST_F(Handshake, OneNoisyByteInTheRecordWritesNoWrongSerialBack)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::size_t at;  // in the reply: "K" first, then the record
        std::uint8_t value;
        bool repeatStage;
    };
    const Case cases[] = {
        {"digit 0, stage 6", LoggerFamily::MK4Plus, 1, 0xF5, true},
        {"digit 1, stage 6", LoggerFamily::MK4, 6, 0xF9, true},
        {"digit 3, stage 2", LoggerFamily::MK4, 4, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& recording = plugLogger(c.family);
        recording.state().activelyRecording = true;
        connectUpTo(1);
        recording.faults().garbleReply = emulator::LoggerFaults::GarbleReply{'c', c.at, c.value};
        runStage(c.repeatStage);
        EXPECT_FALSE(recording.faults().garbleReply.has_value()) << "the fault did not come into play";
        AttachedDevice& device = deviceAt(0);
        EXPECT_TRUE(device.getActivelyRecording());
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_EQ(device.getSerialDigits(), recording.identity().serialDigits());
        if (!c.repeatStage)
            manager->connectAllStage6_KIV();
        const auto d = recording.identity().serialDigitBytes();
        ASSERT_TRUE(recording.state().serialWriteBack.has_value());
        EXPECT_EQ(*recording.state().serialWriteBack, (std::array<std::uint8_t, 5>{d[0], d[2], d[3], d[4], d[1]}));
        EXPECT_EQ(countLines("KIV device is actively recording 0"), c.repeatStage ? 1 : 2) << "one line a stage";
    }
}

// Records that differ every time: none is believed, so no serial is learnt from them and none is
// written back; the logger still counts as answered and recording.
TEST_F(Handshake, RecordsThatNeverAgreeWriteNoSerialBack)
{
    ScriptedPeer& peer = plugScripted();  // the port's identity gives no serial either
    const std::vector<std::uint8_t> record{'K', 0xF1, 0x00, 0xF2, 0xF3, 0xF0, 0xF1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> noisy = record;
    noisy[1] = 0xF5;
    peer.repliesInTurn['c'] = {record, noisy};
    connectUpTo(1);
    manager->connectAllStage6_KIV();
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(device.getActivelyRecording());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_FALSE(device.getHeader().serialKnown);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device 0: no two active recording records alike"));
    EXPECT_GE(countOf(peer.received, 'c'), 2u) << "asked again for a record to confirm the first";
    EXPECT_EQ(countOf(peer.received, 'C'), 0u);
}

// A record that never completes: its "K" may be a garbled "a", so the logger is asked again once
// the record is overdue, until the limit; then the logger still counts as answered.
TEST_F(Handshake, ARecordThatNeverCompletesIsAskedForAgainUntilTheLimitAndTheLoggerStillCountsAsAnswered)
{
    ScriptedPeer& peer = plugScripted();
    peer.replies['c'] = {'K', 1, 2, 3, 4, 5};
    connectUpTo(1);
    const auto start = clock.now();
    manager->connectAllStage2_KIV();
    EXPECT_NEAR(secondsSince(start), 10.3, 0.01);
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device 0: couldn't read active recording info"));
    EXPECT_TRUE(device.getActivelyRecording());
    EXPECT_FALSE(device.getHeader().serialKnown);
    EXPECT_FALSE(device.connectionFailed);
    // Asked at the start and once every overdue record: at about 2.2, 4.3, 6.4 and 8.5 s.
    EXPECT_EQ(countOf(peer.received, 'c'), 5u) << "a logger whose record is coming is not asked again";
}

TEST_F(Handshake, StageSixWritesNoSerialBackThatItNeverLearnt)
{
    ScriptedPeer& peer = plugScripted();  // the port's identity gives no serial either
    peer.replies['c'] = {'K'};
    connectUpTo(1);
    manager->connectAllStage6_KIV();
    AttachedDevice& device = deviceAt(0);
    EXPECT_TRUE(device.getActivelyRecording());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_TRUE(log.contains(log::Level::WARNING, "Device 0: couldn't read active recording info"));
    EXPECT_EQ(countOf(peer.received, 'C'), 0u);
}

TEST_F(Handshake, ASilentLoggerIsAskedEveryPassAndOnlyStageSixMarksIt)
{
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "stage 6" : "stage 2");
        unplugAll();
        loggers.clear();
        plugLogger();
        LoggerEmulator& recording = plugLogger();
        recording.state().activelyRecording = true;
        plugLogger().faults().silent = true;
        connectUpTo(1);
        log.clear();
        const auto writes = bus.status(ports.back()).bytesWritten;
        const auto start = clock.now();
        runStage(repeat);
        const double limit = repeat ? 50.0 : 10.0;
        EXPECT_GT(secondsSince(start), limit);
        EXPECT_LT(secondsSince(start), limit + (repeat ? 2.3 : 0.4)) << "the recording logger adds its write-back";

        AttachedDevice& silent = deviceAt(2);
        EXPECT_FALSE(silent.getKivConnected());
        EXPECT_EQ(silent.connectionFailed, repeat);
        EXPECT_EQ(log.contains(log::Level::WARNING, "Device 2 timed out on establishing KIV connection"), repeat);
        EXPECT_EQ(countLines("timed out on establishing KIV connection"), repeat ? 1 : 0)
            << "the ready and the recording logger answered";
        EXPECT_FALSE(deviceAt(1).connectionFailed);
        EXPECT_FALSE(deviceAt(0).connectionFailed);
        // "d" once, then "c" in every pass.
        const double passSeconds = repeat ? 0.002 : 0.2;
        EXPECT_NEAR(double(bus.status(ports.back()).bytesWritten - writes), 1 + limit / passSeconds,
                    limit / passSeconds * 0.05);
    }
}

TEST_F(Handshake, AnyOtherAnswerLeavesTheLoggerPendingAndAskedAgain)
{
    ScriptedPeer& peer = plugScripted();
    peer.replies['c'] = {'x'};
    connectUpTo(1);
    manager->connectAllStage2_KIV();
    AttachedDevice& device = deviceAt(0);
    EXPECT_FALSE(device.getKivConnected());
    EXPECT_FALSE(device.getActivelyRecording());
    EXPECT_FALSE(device.connectionFailed);
    EXPECT_EQ(countOf(peer.received, 'c'), 51u);
}

// A ready logger's "a" turned into "K" on the line: no record follows it. It is a garbled answer,
// not a recording logger: the logger is asked again and connects, and nothing is written back
// into a logger that is not recording.
TEST_F(Handshake, AKWithNoRecordBehindItIsAskedAgainAndWritesNothingBack)
{
    struct Case {
        const char* what;
        bool repeatStage;
        std::deque<std::optional<std::uint8_t>> garbles;  // XORed into the answers in turn
    };
    const Case cases[] = {
        {"stage 2, one answer garbled", false, {0x2A}},
        {"stage 6, one answer garbled", true, {0x2A}},
        {"stage 6, garbled, another garble, garbled again", true, {0x2A, 0x01, 0x2A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unplugAll();
        loggers.clear();
        log.clear();
        LoggerEmulator& ready = plugLogger(LoggerFamily::MK4Plus);
        connectUpTo(1);
        emulator::LoggerFaults::GarbleReply garble{'c', 0, 0};
        garble.flip = true;
        garble.sequence = c.garbles;
        ready.faults().garbleReply = garble;
        runStage(c.repeatStage);
        EXPECT_FALSE(ready.faults().garbleReply.has_value()) << "the fault did not come into play";
        AttachedDevice& device = deviceAt(0);
        EXPECT_TRUE(device.getKivConnected());
        EXPECT_FALSE(device.getActivelyRecording());
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_FALSE(ready.state().serialWriteBack.has_value()) << "a serial written into a ready logger";
    }
}

TEST_F(Handshake, AnUnplugDuringTheHandshakeEndsItWithoutMarkingOrWriteBack)
{
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "stage 6" : "stage 2");
        unplugAll();
        loggers.clear();
        LoggerEmulator& recording = plugLogger();
        recording.state().activelyRecording = true;
        plugLogger().faults().silent = true;
        plugLogger();
        connectUpTo(1);
        bus.onCall(DriverCall::ListDeviceCount, 3, [this](EmulatedBus& b) { b.unplug(ports[2]); });
        runStage(repeat);
        EXPECT_TRUE(manager->cancelRequested);
        for (AttachedDevice* device : devices())
            EXPECT_FALSE(device->connectionFailed);
        EXPECT_FALSE(recording.state().serialWriteBack.has_value());
        // The later stages do not start on a changed set of devices.
        const auto writes = bus.callCount(DriverCall::Write);
        manager->connectAllStage3_KIVDeviceInfo();
        EXPECT_EQ(bus.callCount(DriverCall::Write), writes);
    }
}

}  // namespace
}  // namespace kiv
