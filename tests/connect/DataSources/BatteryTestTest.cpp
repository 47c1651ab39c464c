#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/BatteryTest.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "connect/DataSources/KivUsbManager.h"
#include "emulation/emulator/LoggerFaults.h"
#include "tests/connect/DataSources/DeviceRoadFixture.h"

namespace kiv {
namespace {

std::vector<std::uint8_t> repeated(std::uint8_t value, std::size_t n)
{
    return std::vector<std::uint8_t>(n, value);
}

TEST(BatteryTest, Verdicts)
{
    std::vector<std::uint8_t> rising(20);
    std::iota(rising.begin(), rising.begin() + 19, 180);
    rising[19] = 190;
    std::vector<std::uint8_t> outlier = repeated(200, 20);
    outlier[3] = 150;
    std::vector<std::uint8_t> lowAndWandering = repeated(140, 20);
    lowAndWandering[0] = 100;
    lowAndWandering[5] = 170;
    std::vector<std::uint8_t> lastOneIgnored = repeated(200, 20);
    lastOneIgnored[0] = 150;
    lastOneIgnored[19] = 150;
    const struct {
        const char* what;
        std::vector<std::uint8_t> readings;
        bool connected;
    } cases[] = {
        // Mean 3230 / 20 = 161, spread 0.
        {"steady just above the mean limit", repeated(170, 20), true},
        {"high and wandering", rising, false},
        {"low mean, whatever the spread", lowAndWandering, true},
        {"one low outlier is not spread", outlier, true},
        {"the last reading takes no part", lastOneIgnored, true},
        {"too few to judge", repeated(205, 14), true},
        {"nothing read", {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatteryTest::judge(c.readings), c.connected) << c.what;
}

TEST(BatteryTest, ReadingsLineIsAWarningWhenNotConnected)
{
    log::ScopedObserver observer;
    BatteryTest::logFailedBatteryValues(false, {180, 181});
    BatteryTest::logFailedBatteryValues(true, {170});
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "BT: 180 181 "));
    EXPECT_TRUE(observer.contains(log::Level::INFO, "BT: 170 "));
}

using namespace std::chrono_literals;
using emulator::LoggerEmulator;
using emulator::LoggerFaults;
using emulator::LoggerFamily;

class BatteryTestRoad : public testing_support::DeviceRoadFixture {};

// A battery reply whose last byte comes late is torn: it is no reading, and the bytes it still
// owes are never read as the head of the next reply (a reading of 0 V) nor as the head of the
// download's stream. The road then goes on as its clean twin's: the recording whole in its file.
TEST_F(BatteryTestRoad, LateRepliesGiveNoReadingOfTheirOwnAndLeaveTheLineQuiet)
{
    constexpr std::uint8_t kBattery = 190;
    struct Case {
        LoggerFamily family;
        std::chrono::milliseconds late;  // 0: the clean twin
        bool lastByteLost = false;       // the first reply loses its last byte for good
    };
    const Case cases[] = {
        {LoggerFamily::MK4, 0ms},    {LoggerFamily::MK4, 60ms},     {LoggerFamily::MK4, 120ms},
        {LoggerFamily::MK4, 300ms},  {LoggerFamily::MK4, 1000ms},   {LoggerFamily::MK4, 4300ms},
        {LoggerFamily::Micro, 0ms},  {LoggerFamily::Micro, 120ms},  {LoggerFamily::Micro, 4300ms},
        {LoggerFamily::MK4Plus, 700ms}, {LoggerFamily::MK4, 0ms, true}, {LoggerFamily::Micro, 0ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << static_cast<int>(c.family) << ", last byte "
                                          << (c.lastByteLost ? "lost once" : std::to_string(c.late.count()) + " ms late"));
        startOver();
        plugLogger(c.family, 301);
        LoggerEmulator& logger = *loggers.front();
        logger.state().battery = kBattery;
        connect();
        ASSERT_EQ(devices().size(), 1u);
        AttachedDevice& device = *devices().front();
        if (c.late > 0ms)
            logger.faults().lateLastByte = LoggerFaults::LateLastByte{'r', c.late, 1000};
        if (c.lastByteLost)
            logger.faults().cutReplyOnce = LoggerFaults::CutReply{'r', 1};

        log::ScopedObserver observer;
        ASSERT_TRUE(runJob(&KivUsbManager::startThread_BatteryTest, &KivUsbManager::checkThreadComplete_BatteryTest));
        const std::vector<std::uint8_t>& readings = device.batteryTestReadings;
        for (std::uint8_t reading : readings)
            EXPECT_EQ(reading, kBattery) << "a reading the logger never sent";
        // A byte lost once costs the wait for it, not the readings.
        if (c.late == 0ms) {
            EXPECT_EQ(readings.size(), BatteryTest::kReadingsWanted);
        }
        if (readings.empty()) {
            EXPECT_FALSE(device.getBatteryConnected());
            EXPECT_TRUE(observer.contains(log::Level::WARNING,
                                          "Device " + device.getSerialNumber() + ": no whole battery reading"));
        } else {
            EXPECT_TRUE(device.getBatteryConnected());
        }

        download();
        EXPECT_EQ(device.getDownloadState(), DL_STATE_SUCCESSFUL);
        EXPECT_TRUE(logger.state().downloadedMark);
        expectFilesHoldTheRecordings();
    }
}

}  // namespace
}  // namespace kiv
