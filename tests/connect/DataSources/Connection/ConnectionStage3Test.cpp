// Stages 3 and 7: device time, compatibility, battery and serial number of every logger.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "connect/DataSources/Connection/ConnectionStage3.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "tests/connect/DataSources/Connection/LinkFixture.h"

namespace kiv {
namespace {

using namespace testing_support;

// Checks how the manager questions loggers that have passed the handshake, and what it records
// when they answer, stay silent or disappear. Tests bring the link up to a chosen stage, set
// faults on single emulated loggers, run stage 3 or 7 and compare the device objects, the log and
// the bytes written to each port. The commands go out in the order u, v, r, n, and a device counts
// as read only once all four have been answered. Stage 3 leaves a silent logger for stage 7, which
// marks it as failed. Faults meant for these commands are set after the handshake, which they
// would otherwise upset.
class DeviceInformation : public LinkFixture {
protected:
    // Starts from an empty bus, with no loggers and an empty log.
    void startOver()
    {
        unplugAll();
        loggers.clear();
        log.clear();
    }
};

TEST_F(DeviceInformation, EveryConnectedLoggerIsIdentifiedAndItsBatteryRead)
{
    const LoggerFamily families[] = {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus};
    for (int count : {1, 3, 8}) {
        SCOPED_TRACE(count);
        startOver();
        // Each logger gets its own battery byte, 150, 151 and so on, and the families take turns,
        // so a reply stored under the wrong device would show.
        for (int i = 0; i < count; ++i)
            plugLogger(families[i % 3]).state().battery = static_cast<std::uint8_t>(150 + i);
        connectUpTo(2);
        const auto start = clock.now();
        manager->connectAllStage3_KIVDeviceInfo();
        EXPECT_LT(secondsSince(start), 2.0);
        EXPECT_FALSE(manager->cancelRequested);

        DateTime now;
        now.setToNow();
        for (int i = 0; i < count; ++i) {
            const LoggerEmulator& logger = *loggers[static_cast<std::size_t>(i)];
            AttachedDevice& device = deviceAt(i);
            EXPECT_TRUE(device.getDeviceInfoRead()) << i;
            EXPECT_FALSE(device.connectionFailed) << i;
            EXPECT_EQ(device.getFirmwareVersion(), logger.identity().firmwareVersion) << i;
            EXPECT_EQ(device.getDeviceCode(), logger.identity().deviceCode) << i;
            EXPECT_EQ(device.familyCode, logger.identity().deviceCode) << i;
            // The battery byte is divided by 46.3 to give volts: 150 becomes about 3.24 V.
            EXPECT_FLOAT_EQ(device.getBatteryVoltage(), static_cast<float>(150 + i) / 46.3f) << i;
            EXPECT_EQ(device.getSerialDigits(), logger.identity().serialDigits()) << i;
            // The difference may have either sign, and two seconds of slack cover the time that
            // passes between the logger's answer and this check.
            EXPECT_LE(std::llabs(device.deviceTime.secondsUntil(now)), 2) << i;
            EXPECT_TRUE(log.contains(log::Level::INFO, std::to_string(i) + ": (firmware "
                                                           + std::to_string(logger.identity().firmwareVersion)
                                                           + ")"));
        }
        // Every ready logger answers the first time: only what is taken when two replies agree
        // is asked twice.
        for (PortId id : ports)
            EXPECT_EQ(bus.status(id).bytesWritten, 2u + 6u) << "d, c, then u, v, v, r, r, n";
    }
}

TEST_F(DeviceInformation, ARecordingLoggerIsPassedByAndNotMarked)
{
    plugLogger();
    // A recording logger does not become KIV connected in the handshake, so stage 3 has no session
    // in which to question it.
    plugLogger().state().activelyRecording = true;
    connectUpTo(2);
    // Stage 3 only: stage 7 marks it (StageSevenMarkingTest).
    manager->connectAllStage3_KIVDeviceInfo();
    EXPECT_TRUE(deviceAt(0).getDeviceInfoRead());
    EXPECT_FALSE(deviceAt(1).getDeviceInfoRead());
    EXPECT_FALSE(deviceAt(1).connectionFailed);
    EXPECT_FALSE(log.contains("timed out on"));
}

TEST_F(DeviceInformation, StageSevenAsksOnlyTheLoggersStillUnreadAndMarksNoOther)
{
    plugLogger();
    LoggerEmulator& late = plugLogger();
    plugLogger().faults().silent = true;  // fails for good in stage 6
    late.faults().silent = true;
    connectUpTo(3);
    ASSERT_TRUE(deviceAt(0).getDeviceInfoRead());
    // The rest of the test needs this logger to have missed both the handshake and stage 3, so
    // that stage 7 is the first to question it.
    ASSERT_FALSE(deviceAt(1).getKivConnected());

    // The logger can answer again from here on, so stage 6 connects it while the one still silent
    // is marked as failed.
    late.faults().silent = false;
    manager->connectAllStage5_FTDI();
    manager->connectAllStage6_KIV();
    ASSERT_TRUE(deviceAt(1).getKivConnected());
    ASSERT_TRUE(deviceAt(2).connectionFailed);
    log.clear();
    // Taken after stage 6, so the comparison below covers stage 7 alone: a logger already read
    // must not receive a single byte more.
    const auto askedBefore = bus.status(ports[0]).bytesWritten;
    manager->connectAllStage7_KIVDeviceInfo();

    EXPECT_EQ(bus.status(ports[0]).bytesWritten, askedBefore);
    EXPECT_FALSE(deviceAt(0).connectionFailed);
    EXPECT_TRUE(deviceAt(1).getDeviceInfoRead());
    EXPECT_FALSE(deviceAt(1).connectionFailed);
    EXPECT_EQ(deviceAt(1).getFirmwareVersion(), late.identity().firmwareVersion);
    // Only the logger that had failed is named, once by each of the four commands.
    EXPECT_EQ(countLines("Device " + deviceAt(2).getSerialNumber() + " timed out on "), 4);
    EXPECT_EQ(countLines("timed out on"), 4) << "the read logger was neither asked nor marked";
}

TEST_F(DeviceInformation, WithEveryLoggerReadStageSevenSendsNothing)
{
    plugLoggers(3);
    connectUpTo(3);
    // Writes are counted over the whole bus, so a command sent to any of the three loggers would
    // show.
    const auto writes = bus.callCount(DriverCall::Write);
    manager->connectAllStage7_KIVDeviceInfo();
    EXPECT_EQ(bus.callCount(DriverCall::Write), writes);
}

// The silent and the out-of-range logger take different paths: the first uses up the full wait of
// every attempt, the second answers but never gives a usable value. In both cases the loggers
// around it must still be read.
TEST_F(DeviceInformation, ALoggerThatStopsAnsweringIsRetriedAndOnlyStageSevenMarksIt)
{
    const struct Case {
        bool markTimeouts;
        int loggers;
        bool badBattery;  // answers, but with a reading out of range
        // An attempt at u waits 10 s and one at v, r or n 6 s; with eight loggers u waits 20 s and
        // r 12 s. The unmarked case therefore takes 30 + 54 = 84 s, while a marked logger costs
        // only the 30 s of its first failing command.
        double seconds;   // three attempts of the command that fails
        const char* description;
        // A second request is sent only to confirm a usable reply. A silent logger thus gets one
        // byte per attempt, 4 commands x 3 = 12, and the bad battery gives 1 + 2 + 3 = 6.
        std::uint64_t requests;  // to the failing logger
    } cases[] = {
        // Unmarked, the silent logger is asked by all four commands, three times each.
        {false, 3, false, 3 * 10 + 3 * 3 * 6, "reading device time", 12},
        {true, 3, false, 3 * 10, "reading device time", 3},
        {true, 8, false, 3 * 20, "reading device time", 3},
        // u, v twice, then r three times; once marked it is not asked for n.
        {true, 3, true, 3 * 6, "reading battery", 6},
        {true, 8, true, 3 * 12, "reading battery", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loggers << " loggers, " << c.description
                                        << (c.markTimeouts ? ", marking" : ""));
        startOver();
        plugLoggers(c.loggers);
        connectUpTo(2);
        LoggerEmulator& failing = *loggers[1];
        // A byte of 210 would be about 4.54 V, which is refused as out of range. The logger still
        // answers u and v, so battery is the first command to fail.
        if (c.badBattery)
            failing.state().battery = 210;
        else
            failing.faults().silent = true;
        const auto before = bus.status(ports[1]).bytesWritten;
        const auto start = clock.now();
        if (c.markTimeouts)
            manager->connectAllStage7_KIVDeviceInfo();
        else
            manager->connectAllStage3_KIVDeviceInfo();
        EXPECT_NEAR(secondsSince(start), c.seconds, c.badBattery ? 2.0 : 3.0);

        AttachedDevice& device = deviceAt(1);
        EXPECT_EQ(device.connectionFailed, c.markTimeouts);
        EXPECT_FALSE(device.getDeviceInfoRead()) << "a logger left without an answer is not counted as read";
        EXPECT_EQ(bus.status(ports[1]).bytesWritten - before, c.requests);
        // Marked, the logger is named by the failing command and by each one after it.
        EXPECT_EQ(countLines("timed out on"), c.markTimeouts ? (c.badBattery ? 2 : 4) : 0);
        if (c.markTimeouts) {
            EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + " timed out on "
                                                              + c.description));
        }
        for (int i = 0; i < c.loggers; ++i) {
            if (i == 1)
                continue;
            EXPECT_TRUE(deviceAt(i).getDeviceInfoRead()) << i;
            EXPECT_FALSE(deviceAt(i).connectionFailed) << i;
        }
    }
}

// Stage 3 does not mark its time-outs; what it did not hear is asked again in stage 7, and a
// logger still silent then is failed rather than taken on with a firmware, battery or serial
// it never gave.
TEST_F(DeviceInformation, WhatStageThreeDidNotHearIsAskedAgainInStageSeven)
{
    // Listed in the order they are sent. A logger that falls silent at one of them has answered
    // those before it, so each row stops the reading one step later.
    const struct Command {
        char byte;
        const char* description;
    } commands[] = {{'u', "reading device time"},
                    {'v', "reading device compatibility"},
                    {'r', "reading battery"},
                    {'n', "reading serial number"}};
    for (const Command& command : commands) {
        for (bool answersAgain : {true, false}) {
            SCOPED_TRACE(testing::Message() << command.byte << (answersAgain ? ", answers in stage 7" : ", silent"));
            startOver();
            plugLogger(LoggerFamily::MK4Plus);
            LoggerEmulator& logger = plugLogger(LoggerFamily::MK4Plus);
            logger.state().battery = 170;
            connectUpTo(2);
            // Set after the handshake and triggered by the command itself: with r, for example, u
            // and v are still answered and only battery and serial number are missing.
            logger.faults().silentFromCommand = static_cast<std::uint8_t>(command.byte);
            manager->connectAllStage3_KIVDeviceInfo();
            AttachedDevice& device = deviceAt(1);
            EXPECT_FALSE(device.getDeviceInfoRead());
            EXPECT_FALSE(device.connectionFailed);
            EXPECT_TRUE(deviceAt(0).getDeviceInfoRead());
            EXPECT_FALSE(log.contains("timed out on"));

            if (answersAgain) {
                // The silence is cleared along with its trigger, so that nothing of the fault
                // keeps the logger mute in stage 7.
                logger.faults().silent = false;
                logger.faults().silentFromCommand.reset();
            }
            // The remaining stages run in their normal order, because being fully connected takes
            // the recording information as well as the device information, and a logger read only
            // in stage 7 can get that no earlier than stage 8.
            manager->connectAllStage4_RecordingInfo();
            manager->connectAllStage5_FTDI();
            manager->connectAllStage6_KIV();
            manager->connectAllStage7_KIVDeviceInfo();
            manager->connectAllStage8_RecordingInfo();
            EXPECT_EQ(device.getDeviceInfoRead(), answersAgain);
            EXPECT_EQ(device.isFullyConnected(), answersAgain);
            EXPECT_TRUE(deviceAt(0).isFullyConnected());
            EXPECT_EQ(device.connectionFailed, !answersAgain);
            EXPECT_FALSE(deviceAt(0).connectionFailed);
            if (answersAgain) {
                EXPECT_EQ(device.getFirmwareVersion(), logger.identity().firmwareVersion);
                EXPECT_EQ(device.getDeviceCode(), logger.identity().deviceCode);
                EXPECT_FLOAT_EQ(device.getBatteryVoltage(), 170 / 46.3f);
                EXPECT_FALSE(log.contains("timed out on"));
            } else {
                // Commands after this one may log time-outs too; what matters is that the one at
                // which the logger fell silent is named.
                EXPECT_TRUE(log.contains(log::Level::WARNING, "Device " + device.getSerialNumber() + " timed out on "
                                                                  + command.description));
                // A failed logger must also be left out of the downloads: preparing them puts it
                // in the ignore state.
                device.prepareRecordingDownloads();
                EXPECT_EQ(device.getCurrentRecordingDownloadState(), DL_STATE_IGNORE);
            }
        }
    }
}

TEST_F(DeviceInformation, AnUnplugDuringACommandEndsTheStageAndKeepsWhatWasRead)
{
    plugLoggers(3);
    LoggerEmulator& slow = *loggers[2];
    connectUpTo(2);
    // Silenced only after the handshake, this logger keeps u waiting, which leaves time for the
    // unplug to happen in the middle of the command.
    slow.faults().silent = true;
    // The count changes while "u" still waits for the silent logger, after the others answered.
    bus.onCall(DriverCall::ListDeviceCount, 40, [this](EmulatedBus& b) { b.unplug(ports[0]); });
    manager->connectAllStage3_KIVDeviceInfo();
    EXPECT_TRUE(manager->cancelRequested);
    EXPECT_TRUE(log.contains(log::Level::INFO, "Connection change during command"));
    // Not even the loggers that answered u count as read, since v, r and n were not completed for
    // them.
    for (AttachedDevice* device : devices())
        EXPECT_FALSE(device->getDeviceInfoRead());
    // A default DateTime stands for a time never received, so any other value shows that the
    // answer to u was stored before the stage ended.
    EXPECT_NE(deviceAt(1).deviceTime, DateTime()) << "the device time read before the change stays";
    EXPECT_EQ(deviceAt(1).getFirmwareVersion(), 0) << "the command in which the count changed was not finished";
}

}  // namespace
}  // namespace kiv
