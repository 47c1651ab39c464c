#pragma once
// Decides for every connected logger whether its battery counts as connected: twenty raw
// readings of "r" per device, then a verdict from their mean and spread. A battery that
// is not connected reads high and wanders (the logger runs from its charger).

#include <cstdint>
#include <vector>

namespace kiv {

class AttachedDevice;
class ConnectionManager;

class BatteryTest {
public:
    static constexpr std::size_t kReadingsWanted = 20;
    static constexpr int kMaxPasses = 40;
    // Fewer readings than this are not enough to judge: the battery counts as connected.
    static constexpr std::size_t kReadingsToJudge = 15;
    // A mean up to this is a battery under load, whatever the spread.
    static constexpr unsigned kHighestLoadedMean = 160;
    static constexpr unsigned kMostSteadySpread = 5;

    explicit BatteryTest(ConnectionManager& manager) : manager_(manager) {}

    // The collection loop; stores into *cancelRequested whether the device count changed.
    void checkForConnectedDeviceChanges(bool* cancelRequested);
    // Judges every device of the visited lists on the readings it has.
    void evaluateAll();
    void logDevicesWithNotEnoughReadings();
    static void logFailedBatteryValues(bool verdict, const std::vector<std::uint8_t>& readings);
    // True: the battery counts as connected.
    static bool judge(const std::vector<std::uint8_t>& readings);

private:
    static bool isPending(AttachedDevice& device);
    static bool isFinished(AttachedDevice& device);
    static bool readOneValue(AttachedDevice& device);

    ConnectionManager& manager_;
};

}  // namespace kiv
