// One byte garbled on an otherwise clean link, in a reply that decides what is downloaded, how it
// is decoded or what is written back: the road goes on as that of a twin logger beside it
// whose line is clean, to the same file bytes, the same values and the same programming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"
#include "emulation/emulator/RecordingMemory.h"
#include "emulation/emulator/RecordingSpec.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"
#include "tests/connect/DataSources/TwinHeaders.h"

namespace kiv {
namespace {

using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;
using emulator::Posture;
using emulator::RecordingSpec;
using testing_support::expectSameHeader;

constexpr std::ptrdiff_t kFirstParameterByte = 8;

class GarbledReplyRoad : public testing_support::DeviceRoadFixture {
protected:
    // Two loggers of one family holding the same recording, each on its own port.
    void plugTwins(LoggerFamily family, bool badStop, bool stoppedEarly, bool inDock = false)
    {
        RecordingSpec spec;
        spec.seed = 7;
        spec.script.move(60, Posture::Standing).still(120, Posture::LyingBack).move(30, Posture::Sitting);
        spec.badStop = badStop;
        if (stoppedEarly) {
            // Set for a week: a stop sector many times larger still fits its length.
            spec.programmedSeconds = 7 * 86400;
            spec.stopReason = 2;
        }
        plugTwinsHolding(spec, family, 301, {}, inDock);
    }

    struct GarbleCase {
        const char* name;
        LoggerFamily family;
        LoggerFaults::GarbleReply garble;
        bool badStop = false;
        bool stoppedEarly = false;
        bool inDock = false;
    };

    // The first twin's replies are garbled as the case says; its road must be that of the
    // second, clean one, to the same file bytes, the same values and the same programming.
    void expectTheCleanTwinsRoad(const GarbleCase& c)
    {
        SCOPED_TRACE(c.name);
        startOver();
        plugTwins(c.family, c.badStop, c.stoppedEarly, c.inDock);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        faulty.faults().garbleReply = c.garble;
        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        ASSERT_FALSE(device.connectionFailed);
        ASSERT_FALSE(twin.connectionFailed);
        EXPECT_FLOAT_EQ(device.getBatteryVoltage(), twin.getBatteryVoltage());

        download();
        ASSERT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        ASSERT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        const DatxHeader header = headerOfFile(device);
        expectSameHeader(header, headerOfFile(twin));
        // The setup history holds times of each logger's own clock: it is held against the
        // logger's memory.
        const auto area = faulty.state().setupHistory.area();
        EXPECT_EQ(header.setupHistoryBlock, std::vector<std::uint8_t>(area.begin(), area.end()));
        EXPECT_EQ(bytesAfterHeaderOf(device), bytesAfterHeaderOf(twin));
        EXPECT_EQ(faulty.sectorsStreamed(), clean.sectorsStreamed());

        program("SAME");
        EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        // Bytes 0-7 of the parameter block carry each logger's own identity.
        EXPECT_TRUE(std::equal(faulty.state().parameters.begin() + kFirstParameterByte, faulty.state().parameters.end(),
                               clean.state().parameters.begin() + kFirstParameterByte));
        EXPECT_EQ(faulty.state().setupNumber, clean.state().setupNumber);
        EXPECT_EQ(faulty.state().downloadedMark, clean.state().downloadedMark);
        EXPECT_EQ(faulty.state().serialWriteBack, clean.state().serialWriteBack);
    }

    // The header of the device's file, which must be its one file and read back whole.
    DatxHeader headerOfFile(AttachedDevice& device)
    {
        EXPECT_EQ(device.getRecordingInfo().getDownloadedFilePaths().size(), 1u) << device.getSerialNumber();
        return DeviceRoadFixture::headerOfFile(device);
    }
};

TEST_F(GarbledReplyRoad, OneGarbledByteIsNeverBelieved)
{
    const GarbleCase cases[] = {
        {"stop sector read smaller", LoggerFamily::MK4, {'j', 0, 0x10}},
        {"stop sector read larger, inside the bound", LoggerFamily::Micro, {'j', 1, 0x01}, false, true},
        {"bad-stop sector read smaller", LoggerFamily::MK4, {'i', 0, 0x10}, true},
        {"firmware", LoggerFamily::MK4, {'v', 0, 0x00}},
        {"device code", LoggerFamily::MK4Plus, {'v', 1, 0x0D}},
        {"programmed length", LoggerFamily::MK4, {'o', 45, 0x33}},
        {"start mode", LoggerFamily::Micro, {'o', 40, 0x05}},
        {"sample rate", LoggerFamily::Micro, {'g', 8, 0x0C}},
        {"compression", LoggerFamily::MK4Plus, {'g', 9, 0x14}},
        {"resolution and range", LoggerFamily::MK4, {'g', 12, 0x82}},
        {"start offset", LoggerFamily::MK4, {'x', 11, 0x3C}},
        {"file code", LoggerFamily::Micro, {'z', 0, 'Q'}},
        {"battery", LoggerFamily::MK4, {'r', 1, 0x00}},
        {"setup history", LoggerFamily::MK4Plus, {'H', 3, 0x5A}},
        {"bad-stop LED flashes", LoggerFamily::MK4Plus, {'O', 254, 0x33}, true},
        {"bad-stop status byte", LoggerFamily::MK4Plus, {'O', 255, 0x5A}, true},
    };
    for (const GarbleCase& c : cases)
        expectTheCleanTwinsRoad(c);
}

// A value is taken only from two replies in a row that agree: the same garble twice with a
// whole reply between them (or another garble) is no value, wherever the logger is plugged in.
TEST_F(GarbledReplyRoad, TheSameGarbleApartIsNeverBelieved)
{
    constexpr std::optional<std::uint8_t> kWhole;
    // Sectors 0-226 read as 0-16; a 20 Hz recording as 40 Hz.
    constexpr std::uint8_t kShortStop = 0x10;
    constexpr std::uint8_t kFortyHertz = 40;
    const auto pattern = [](std::uint8_t command, std::size_t at, std::deque<std::optional<std::uint8_t>> readAs) {
        return LoggerFaults::GarbleReply{command, at, 0, 1, 0, 1, std::move(readAs)};
    };
    const GarbleCase cases[] = {
        {"MK4 stop sector X, whole, X", LoggerFamily::MK4, pattern('j', 0, {kShortStop, kWhole, kShortStop})},
        {"Micro stop sector X, whole, X", LoggerFamily::Micro, pattern('j', 0, {kShortStop, kWhole, kShortStop})},
        {"MK4Plus stop sector X, whole, X", LoggerFamily::MK4Plus,
         pattern('j', 0, {kShortStop, kWhole, kShortStop})},
        {"MK4 stop sector X, whole, Y, X", LoggerFamily::MK4,
         pattern('j', 0, {kShortStop, kWhole, 0x20, kShortStop})},
        {"MK4 stop sector X, Y, X", LoggerFamily::MK4, pattern('j', 0, {kShortStop, 0x20, kShortStop})},
        {"MK4 stop sector X, whole, X in a dock", LoggerFamily::MK4,
         pattern('j', 0, {kShortStop, kWhole, kShortStop}), false, false, true},
        {"Micro sample rate X, whole, X", LoggerFamily::Micro, pattern('g', 8, {kFortyHertz, kWhole, kFortyHertz})},
        {"MK4 bad-stop sector X, whole, X", LoggerFamily::MK4, pattern('i', 0, {kShortStop, kWhole, kShortStop}),
         true},
    };
    for (const GarbleCase& c : cases)
        expectTheCleanTwinsRoad(c);
}

// The same garble twice in a row is a value to any rule of replies alone. Where it tells the
// recording's length (the stop sector, the rate, the flash count, the stop time), the logger's
// other accounts of the length disagree with it: the download fails safe, the log names them.
TEST_F(GarbledReplyRoad, TheSameGarbleTwiceInARowOnTheLengthFailsSafe)
{
    struct Case {
        const char* name;
        LoggerFamily family;
        std::uint8_t command;
        std::size_t at;
        std::uint8_t readAs;
        const char* named;
    };
    const Case cases[] = {
        {"MK4 stop sector", LoggerFamily::MK4, 'j', 0, 0x10, "its stop sector 16, whose stream's last counter is"},
        {"Micro stop sector", LoggerFamily::Micro, 'j', 0, 0x10, "its stop sector 16, whose stream's last counter is"},
        {"MK4Plus stop sector", LoggerFamily::MK4Plus, 'j', 0, 0x10,
         "its stop sector 16, whose stream's last counter is"},
        {"MK4 stop sector past the recording", LoggerFamily::MK4, 'j', 0, 0x24, "was never written"},
        {"Micro sample rate", LoggerFamily::Micro, 'g', 8, 40, "its start and stop times"},
        {"MK4 flash count", LoggerFamily::MK4, 'x', 23, 0x7F, "against its LED-flash count"},
        {"MK4 stop time", LoggerFamily::MK4, 'x', 19, 0x09, "its start and stop times"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        plugTwins(c.family, false, false);
        LoggerEmulator& faulty = *loggers[0];
        // Both replies of the stage that reads it, and the stage that reads it again.
        faulty.faults().garbleReply = LoggerFaults::GarbleReply{c.command, c.at, c.readAs, 4};
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        ASSERT_FALSE(device.connectionFailed);
        const std::uint32_t stop = faulty.memory()->stopSector();

        log::ScopedObserver observer;
        download();
        EXPECT_EQ(twin.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_EQ(device.getDownloadState(), DL_STATE_FAILED);
        EXPECT_TRUE(device.getRecordingInfo().getDownloadedFilePaths().empty());
        EXPECT_EQ(datxFiles(), 1u) << "only the clean twin's file";
        EXPECT_FALSE(faulty.state().downloadedMark);
        ASSERT_NE(faulty.memory(), nullptr);
        EXPECT_EQ(faulty.memory()->stopSector(), stop);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Device " + device.getSerialNumber()
                                                               + ": its accounts of the recording disagree, "))
            << "the log does not say which accounts disagreed";
        EXPECT_TRUE(observer.contains(log::Level::WARNING, c.named));
    }
}

// The battery value shown, logged and used to warn of a low battery at programming is the
// logger's own whatever battery replies were garbled: in the connection's replies (first,
// confirming or later) or in the battery test's, one of them or several in a row, each garbled
// another way. On a line with no checksum a value is taken from two replies alike; a value that
// wanders and never gives two alike is taken from the middle of so many replies that two
// garbles among them cannot be it.
TEST_F(GarbledReplyRoad, GarbledBatteryRepliesNeverBecomeTheBatteryValue)
{
    constexpr std::uint8_t kBattery = 190;  // 4.10 V
    constexpr std::optional<std::uint8_t> kWhole;
    struct Case {
        LoggerFamily family;
        int skip;  // battery replies that go out whole before the garbled ones
        std::deque<std::optional<std::uint8_t>> readAs;  // reply by reply: the reading the host sees
        std::uint8_t jitter = 0;  // honest readings wander by up to this much
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 0, {160}},
        {LoggerFamily::MK4, 1, {160}},
        {LoggerFamily::MK4, 1, {208}},
        {LoggerFamily::MK4, 1, {191}},
        {LoggerFamily::MK4, 0, {189}},
        {LoggerFamily::MK4, 2, {160}},
        {LoggerFamily::Micro, 0, {208}},
        {LoggerFamily::Micro, 1, {160}},
        {LoggerFamily::Micro, 1, {189}},
        {LoggerFamily::Micro, 9, {160}},
        {LoggerFamily::MK4Plus, 1, {170}},
        // Two garbled replies, each another way: in a row, first or after a whole one, or with a
        // whole reply between them; both low, both high, or one on either side.
        {LoggerFamily::MK4, 0, {0x50, 0x90}},
        {LoggerFamily::MK4, 0, {0x50, 0x51}},
        {LoggerFamily::MK4, 0, {0xa0, kWhole, 0xa4}},
        {LoggerFamily::MK4, 1, {0x50, 0x90}},
        {LoggerFamily::MK4, 1, {0xc8, 0xcd}},
        {LoggerFamily::MK4, 0, {0x50, 0xcd}},
        {LoggerFamily::Micro, 0, {0x50, 0x90}},
        {LoggerFamily::Micro, 0, {0xa0, kWhole, 0xa4}},
        {LoggerFamily::Micro, 1, {0xc8, kWhole, 0x50}},
        // Readings that wander, with garbles among them.
        {LoggerFamily::MK4, 0, {}, 1},
        {LoggerFamily::MK4, 0, {0x50, 0x90}, 1},
        {LoggerFamily::Micro, 0, {0xa0, kWhole, 0xa4}, 2},
        // Garbles among the connection's replies such that no two in a row are alike, whose
        // middle lies far below the battery: 3.5 V and 3.67 V for 4.1 V.
        {LoggerFamily::MK4, 0, {150, 162, kWhole, 170, 160}},
        {LoggerFamily::MK4, 0, {166, kWhole, 165, kWhole, 170}, 2},
    };
    for (const Case& c : cases) {
        ::testing::Message trace;
        trace << "family " << static_cast<int>(c.family) << ", after " << c.skip << " whole replies, read as";
        for (const std::optional<std::uint8_t>& reading : c.readAs)
            trace << " " << (reading ? std::to_string(*reading) : std::string("whole"));
        trace << ", wandering by " << int{c.jitter};
        SCOPED_TRACE(trace);
        startOver();
        plugTwins(c.family, false, false);
        LoggerEmulator& faulty = *loggers[0];
        LoggerEmulator& clean = *loggers[1];
        for (LoggerEmulator* logger : {&faulty, &clean}) {
            logger->state().battery = kBattery;
            logger->state().batteryJitter = c.jitter;
        }
        if (!c.readAs.empty())
            faulty.faults().garbleReply = LoggerFaults::GarbleReply{'r', 1, 0, 1, c.skip, 1, c.readAs};
        log::ScopedObserver observer;
        connect();
        ASSERT_EQ(devices().size(), 2u);
        AttachedDevice& device = *devices()[0];
        AttachedDevice& twin = *devices()[1];
        ASSERT_FALSE(device.connectionFailed);
        ASSERT_FALSE(twin.connectionFailed);
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        EXPECT_FALSE(faulty.faults().garbleReply.has_value()) << "the fault did not come into play";
        if (device.batteryUnread) {
            // No two replies held together: no value, and the logger is tried again.
            EXPECT_EQ(device.getBatteryVoltage(), 0.0f);
        } else if (c.jitter == 0) {
            EXPECT_FLOAT_EQ(device.getBatteryVoltage(), kBattery / CR_ReadBattery::kReadingPerVolt);
            EXPECT_FLOAT_EQ(device.getBatteryVoltage(), twin.getBatteryVoltage());
        } else {
            const long reading = std::lround(device.getBatteryVoltage() * CR_ReadBattery::kReadingPerVolt);
            EXPECT_LE(std::abs(reading - long{kBattery}), long{c.jitter}) << "read " << reading;
        }
        // The connection's replies are all before the battery test's twenty.
        if (c.skip < 3 && c.jitter == 0) {
            EXPECT_EQ(device.getBatteryConnected(), twin.getBatteryConnected());
        }

        download();
        ASSERT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        const auto startBlockBefore = faulty.state().startBlock;
        program("SAME");
        if (device.batteryUnread) {
            EXPECT_EQ(faulty.state().startBlock, startBlockBefore) << "set up on a battery nobody read";
        } else {
            EXPECT_EQ(faulty.state().startBlock, clean.state().startBlock);
        }
        EXPECT_FALSE(observer.contains(log::Level::WARNING, "battery level low"));
    }
}

}  // namespace
}  // namespace kiv
