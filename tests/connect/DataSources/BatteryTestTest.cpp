#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "base/Log.h"
#include "connect/DataSources/BatteryTest.h"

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

}  // namespace
}  // namespace kiv
