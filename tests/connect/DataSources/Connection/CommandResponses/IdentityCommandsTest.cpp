// The identity and status commands: each reply decoded, and the replies that are rejected.
#include <gtest/gtest.h>

#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadCurrentAccelerations.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceCompatibility.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadSerialNumber.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetFileDownloadedFlag.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "tests/connect/DataSources/Connection/CommandResponses/CommandFixture.h"

namespace kiv {
namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// Each test puts one or more loggers on ports, runs a single command through the manager and then
// checks the device's fields, the log and the bus counters. Fixed replies come from scripted
// loggers put past the handshake by hand; tests about timing, or about what a logger stores, use
// emulated loggers brought up with connectUpTo.
class IdentityCommands : public CommandFixture {
protected:
    // One scripted logger that answers `command` with `reply`, connected by hand.
    AttachedDevice& scriptedWith(std::uint8_t command, Bytes reply, const std::string& serial = "MK4uC000")
    {
        // Callers loop over cases, so what the previous case left must go first: deviceAt(0) has
        // to be the new logger, and an old log line could satisfy a check meant for this run. The
        // returned reference belongs to the logger plugged here, so take a new one after each
        // call.
        unplugAll();
        log.clear();
        plugScripted(serial).replies[command] = std::move(reply);
        connectByHand();
        return deviceAt(0);
    }
};

TEST_F(IdentityCommands, CompatibilityTakesTheHighByteOnlyFromTheCodesThatSendIt)
{
    // The reply is the low firmware byte, the device code, then for some codes the high firmware
    // byte: 0x2C, 13, 0x03 gives 0x032C = 812, and 0x72, 16, 0x02 gives 0x0272 = 626. Code 41 ends
    // after two bytes, so its firmware is 0x2C = 44. Rejected replies must leave firmware and
    // family code at 0.
    const struct Case {
        int deviceCode;
        Bytes reply;
        bool answered;
        int firmware;
        int familyCode;
    } cases[] = {
        {13, {0x2C, 0x0D, 0x03}, true, 812, 0},
        {16, {0x72, 0x10, 0x02}, true, 626, 16},
        {41, {0x2C, 41}, true, 44, 0},
        // A byte beyond the reply: it was not the whole of what came, and is not believed.
        {41, {0x2C, 41, 0x03}, false, 0, 0},
        // The high byte never comes: not a two-byte reply, but no reply at all.
        {13, {0x2C, 0x0D}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.deviceCode << ", " << c.reply.size() << " bytes");
        AttachedDevice& device = scriptedWith('v', c.reply);
        // Marking is on, which is what turns a rejected reply into connectionFailed and the
        // time-out line checked below.
        CR_ReadDeviceCompatibility().run(*manager, true);
        EXPECT_EQ(device.getFirmwareVersion(), c.firmware);
        EXPECT_EQ(device.familyCode, c.familyCode);
        EXPECT_EQ(device.connectionFailed, !c.answered);
        if (c.answered) {
            EXPECT_EQ(device.getDeviceCode(), c.deviceCode);
            EXPECT_TRUE(log.contains(log::Level::INFO, "0: (firmware " + std::to_string(c.firmware) + ")"));
        } else {
            EXPECT_TRUE(log.contains(log::Level::WARNING, "timed out on reading device compatibility"));
        }
    }
}

TEST_F(IdentityCommands, AVersionReplyWhoseLastByteLagsIsWaitedFor)
{
    // Three loggers; the high byte of each "v" reply follows the first two by less than, about
    // and more than one poll period, so the host sees the first two bytes alone at a poll.
    for (auto lag : {150ms, 200ms, 450ms}) {
        SCOPED_TRACE(lag.count());
        unplugAll();
        // The emulators are looked up below by the same index as the devices, so those of the
        // previous lag must be dropped or loggers[0] would be an old one.
        loggers.clear();
        for (LoggerFamily family : {LoggerFamily::Micro, LoggerFamily::MK4, LoggerFamily::MK4Plus}) {
            LoggerEmulator& logger = plugLogger(family);
            logger.faults().replyDelay = 100ms;
            logger.faults().lastByteDelay = lag;
        }
        connectUpTo(2);
        // What the handshake asked for and has not come yet is read off the line when it comes,
        // before the command asks anything: let it come first.
        clock.sleepFor(1s);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(deviceAt(i).settleOwedReplies()) << i;
        // Counted from after the handshake's owed replies are settled, so that the difference
        // below holds the command's own reads and nothing else.
        const auto reads = bus.callCount(DriverCall::Read);
        CR_ReadDeviceCompatibility().run(*manager, true);
        for (int i = 0; i < 3; ++i) {
            const LoggerEmulator& logger = *loggers[static_cast<std::size_t>(i)];
            AttachedDevice& device = deviceAt(i);
            // Compared with the emulator's own identity: a version assembled before the high byte
            // arrived would differ from it.
            EXPECT_EQ(device.getFirmwareVersion(), logger.identity().firmwareVersion) << i;
            EXPECT_EQ(device.getDeviceCode(), logger.identity().deviceCode) << i;
            EXPECT_FALSE(device.connectionFailed) << i;
        }
        // Three loggers, two replies each and two reads per reply make 12. A higher count would
        // mean extra polling reads or a repeated request.
        EXPECT_EQ(bus.callCount(DriverCall::Read) - reads, 12u) << "twice: two bytes, then the last one";
    }
}

TEST_F(IdentityCommands, BatteryReadingsFromTwoHundredAndTenUpAreRejected)
{
    // 209 is the last reading accepted and 210 the first refused. A reading of 0 is accepted too,
    // and gives the same 0 V as a refused one, so connectionFailed is what tells the two apart.
    const struct Case {
        std::uint8_t reading;
        bool answered;
    } cases[] = {{0, true}, {209, true}, {210, false}, {255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reading));
        AttachedDevice& device = scriptedWith('r', {0, c.reading});
        CR_ReadBattery().run(*manager, true);
        EXPECT_EQ(device.connectionFailed, !c.answered);
        EXPECT_FLOAT_EQ(device.getBatteryVoltage(), c.answered ? c.reading / 46.3f : 0.0f);
    }
    // The highest accepted reading again, this time for the logged text: 209 / 46.3 = 4.51404.
    scriptedWith('r', {0, 209});
    CR_ReadBattery().run(*manager, false);
    EXPECT_TRUE(log.contains(log::Level::INFO, "0: (4.51404V)"));
}

TEST_F(IdentityCommands, SerialNumberFillsOnlyAnUnknownSerial)
{
    // The low four bits of each byte carry a digit, and the last byte holds the second one: 0xF1
    // gives 1, 0xF5 gives 5, then 0xF2, 0xF3 and 0xF4 give 2, 3 and 4. The zero byte adds nothing
    // to the expected digits.
    const Bytes reply = {0xF1, 0xF2, 0xF3, 0xF4, 0x00, 0xF5};
    const struct Case {
        const char* eepromSerial;
        int deviceCode;
        std::array<std::uint8_t, 5> digits;
    } cases[] = {
        {"MK4uC000", 16, {1, 5, 2, 3, 4}},
        // The short reply of code 41 has no byte for the second digit.
        {"MK4uC000", 41, {1, 0, 2, 3, 4}},
        // Known from the port's identity: kept.
        {"mK4uC01_140001", 16, {1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eepromSerial << ", code " << c.deviceCode);
        AttachedDevice& device = scriptedWith('n', reply, c.eepromSerial);
        // Must be set before the run, because the device code decides how many reply bytes the
        // command reads.
        device.setDeviceCode(c.deviceCode);
        CR_ReadSerialNumber().run(*manager, true);
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_EQ(device.getSerialDigits(), c.digits);
        // Without this check the log test below would also pass with the placeholder text for a
        // missing serial.
        EXPECT_NE(device.getSerialNumber(), AttachedDevice::kNoSerialText);
        EXPECT_TRUE(log.contains(log::Level::INFO, "0: (" + device.getSerialNumber() + ")"));
        // The script always sends six bytes, so for code 41 one stays unread, and the reply is
        // still accepted. The totals also show that a single reply is enough here, unlike a value
        // that needs two alike.
        EXPECT_EQ(bus.status(ports[0]).bytesRead, c.deviceCode == 41 ? 5u : 6u);
    }
}

TEST_F(IdentityCommands, AccelerationsFollowTheFirstMarkerAndScaleToTenBitRecordings)
{
    // The reading is the three bytes after the first 0xFF, wherever that stands. At 10 bits each
    // is multiplied by four, so 0x10, 0x20, 0x30 become 64, 128, 192; at 8 bits they stay 16, 32,
    // 48. A marker at index 6 is the last that leaves three bytes in a ten-byte reply; at index 7
    // just two follow and the reply is refused.
    const struct Case {
        Bytes reply;
        int bits;
        bool answered;
        AccelTriple reading;
    } cases[] = {
        {{0x00, 0xFF, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0}, 10, true, {64, 128, 192}},
        {{0x00, 0xFF, 0x10, 0x20, 0x30, 0, 0, 0, 0, 0}, 8, true, {16, 32, 48}},
        {{0, 0, 0, 0, 0, 0, 0xFF, 1, 2, 3}, 8, true, {1, 2, 3}},
        {{0, 0, 0, 0, 0, 0, 0, 0xFF, 2, 3}, 8, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        AttachedDevice& device = scriptedWith('l', c.reply);
        device.getRecordingInfo().setup(device.getHeader());
        // The first two cases send the same bytes and differ in this value alone, so the scaling
        // has to come from the recording's header.
        device.getRecordingInfo().getHeader(0).bitResolution = c.bits;
        CR_ReadCurrentAccelerations(ConnectionManager::SLOT_MK4, true).run(*manager, true);
        EXPECT_EQ(device.connectionFailed, !c.answered);
        if (c.answered) {
            EXPECT_EQ(device.accelReadings, std::vector<AccelTriple>{c.reading});
        } else {
            EXPECT_TRUE(device.accelReadings.empty());
        }
    }
}

TEST_F(IdentityCommands, DeviceTimeLogsADifferenceOfMoreThanTwentySeconds)
{
    // One value on each side of the twenty-second limit for logging the difference.
    for (int behind : {5, 100}) {
        SCOPED_TRACE(behind);
        DateTime now;
        now.setToNow();
        // Last set one clock period plus `behind` seconds ago, counting nothing since.
        const auto sinceEpoch = device_clock::kEpoch.secondsUntil(now);
        // Decoding adds a clock period to the stored value, so taking one off here makes the
        // result land at now - behind: for 100, the device time reads 100 seconds ago.
        const auto lastSet = static_cast<std::uint32_t>(sinceEpoch - behind - device_clock::kPeriodSeconds);
        Bytes reply(8, 0);
        // The first four bytes hold the time of the last setting, lowest byte first. The other
        // four hold the seconds counted since and stay 0, which is why both decoded times must be
        // equal below.
        for (int b = 0; b < 4; ++b)
            reply[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(lastSet >> (8 * b));
        AttachedDevice& device = scriptedWith('u', reply);
        CR_ReadDeviceTime().run(*manager, true);
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_EQ(device.deviceTime, device.pcTimeAtLastSet);
        EXPECT_NEAR(double(device.deviceTime.secondsUntil(now)), behind, 1.0);
        EXPECT_TRUE(log.contains(log::Level::INFO, "Device time: " + device.deviceTime.toString()));
        EXPECT_EQ(log.contains("Local device time difference: "), behind > 20);
    }
}

TEST_F(IdentityCommands, DeviceTimeOfALoggerThatWrappedItsPeriodIsBroughtForward)
{
    // Set twice a period ago (as the logger counts): the first decoding lands years early.
    DateTime now;
    now.setToNow();
    // With the 10 seconds counted since, the logger stands at now - 3 periods - 20. Three periods
    // have to be added to reach the expected 20 seconds ago; adding one would leave it two periods
    // early. The product is formed in 64 bits so that it cannot overflow a narrower type.
    const auto lastSet = static_cast<std::uint32_t>(device_clock::kEpoch.secondsUntil(now)
                                                    - 3 * std::int64_t(device_clock::kPeriodSeconds) - 30);
    Bytes reply(8, 0);
    for (int b = 0; b < 4; ++b)
        reply[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(lastSet >> (8 * b));
    reply[4] = 10;
    AttachedDevice& device = scriptedWith('u', reply);
    CR_ReadDeviceTime().run(*manager, false);
    EXPECT_NEAR(double(device.deviceTime.secondsUntil(now)), 20, 1.0);
    // The last-set time has to move forward by the same periods as the device time, or the 10
    // counted seconds between them would be lost.
    EXPECT_EQ(device.pcTimeAtLastSet.secondsUntil(device.deviceTime), 10);
}

TEST_F(IdentityCommands, SetDeviceTimeWritesThePcTimeUnlessTheRecordingOffsetIsErased)
{
    for (bool erasedOffset : {false, true}) {
        SCOPED_TRACE(erasedOffset);
        unplugAll();
        loggers.clear();
        LoggerEmulator& logger = plugLogger();
        const std::uint32_t oldValue = logger.state().clockSetValue;
        connectUpTo(2);
        AttachedDevice& device = deviceAt(0);
        readyForRecordingInfo(device);
        device.recordingOffsetAll255 = erasedOffset;
        // Taken after the handshake, so that the differences below are the command's own bytes.
        const auto writes = bus.status(ports[0]).bytesWritten;
        const auto start = clock.now();
        CR_SetDeviceTime(ConnectionManager::SLOT_MK4, true).run(*manager, true);
        EXPECT_FALSE(device.connectionFailed);
        EXPECT_FALSE(log.contains("timed out on"));
        if (erasedOffset) {
            // A logger with an erased offset is passed over without a byte sent, and by the checks
            // above that counts neither as a failure nor as a time-out.
            EXPECT_EQ(bus.status(ports[0]).bytesWritten, writes);
            EXPECT_EQ(logger.state().clockSetValue, oldValue);
            continue;
        }
        EXPECT_EQ(bus.status(ports[0]).bytesWritten - writes, 5u);
        // Even a successful run takes at least this long on the test clock.
        EXPECT_GE(secondsSince(start), 0.4);
        DateTime now;
        now.setToNow();
        // The logger keeps the time within one clock period, so the seconds since the epoch are
        // reduced by whole periods before comparing. The time is read after the run, later than
        // the value sent, hence the tolerance of two seconds.
        const auto expected = device_clock::kEpoch.secondsUntil(now) % device_clock::kPeriodSeconds;
        EXPECT_NEAR(double(logger.state().clockSetValue), double(expected), 2.0);
    }
}

TEST_F(IdentityCommands, TheDownloadedMarkGoesOnlyToSavedRecordingsOnFirmwareThatKnowsIt)
{
    // 611 is the first firmware that gets the mark and 610 the last that does not. The third case
    // has new enough firmware, so its failed download alone must hold the mark back.
    const struct Case {
        int firmware;
        int downloadState;
        bool marked;
    } cases[] = {
        {611, DL_STATE_SUCCESSFUL, true},
        {610, DL_STATE_SUCCESSFUL, false},
        {626, DL_STATE_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware " << c.firmware << ", state " << c.downloadState);
        unplugAll();
        loggers.clear();
        LoggerEmulator& logger = plugLogger(LoggerFamily::MK4);
        connectUpTo(3);
        AttachedDevice& device = deviceAt(0);
        device.setRecordingInfoRead(true);
        // This changes the firmware in the host's header, not in the emulator, so the command's
        // decision rests on the header. It comes before setup, which is handed that header, and
        // the download state is set last, once the downloads have been prepared.
        device.updateHeader([&](DatxHeader& header) { header.firmwareVersion = c.firmware; });
        device.getRecordingInfo().setup(device.getHeader());
        device.prepareRecordingDownloads();
        device.setCurrentRecordingDownloadState(c.downloadState);
        CR_SetFileDownloadedFlag().run(*manager, false);
        // Read from the emulator and not from the device object, so a mark noted on the host but
        // not sent would fail here.
        EXPECT_EQ(logger.state().downloadedMark, c.marked);
    }
}

}  // namespace
}  // namespace kiv
