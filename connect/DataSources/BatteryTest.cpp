#include "connect/DataSources/BatteryTest.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <sstream>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
constexpr int kReadAttempts = 3;
constexpr int kReadPauseMs = 50;
}  // namespace

void BatteryTest::checkForConnectedDeviceChanges(bool* cancelRequested)
{
    bool allFinished = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (*cancelRequested)
            break;
        // Ask every pending device, then collect what they sent.
        manager_.forEachDevice([](AttachedDevice& device) {
            if (!isPending(device))
                return;
            std::uint8_t command = CR_ReadBattery::kCommand;
            std::uint32_t written = 0;
            FT_Write(device.getFtdiHandle(), &command, 1, &written);
        });
        manager_.forEachDevice([](AttachedDevice& device) {
            if (!isPending(device))
                return;
            for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
                const bool stored = readOneValue(device);
                sleepMs(kReadPauseMs);
                if (stored)
                    break;
            }
        });
        manager_.forEachDevice([](AttachedDevice& device) {
            if (device.isFullyConnected() && device.batteryTestReadings.size() != kReadingsWanted)
                FT_Purge(device.getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
        });
        allFinished = true;
        manager_.forEachDevice([&allFinished](AttachedDevice& device) { allFinished = allFinished && isFinished(device); });

        std::uint32_t ftdiDevices = 0;
        if (FT_ListDevices(&ftdiDevices, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK)
            ftdiDevices = 0;
        if (static_cast<int>(ftdiDevices) != manager_.getNumDevices()) {
            KIVLOG(INFO) << "Number of devices changed during battery test update";
            *cancelRequested = true;
            if (allFinished)
                return;
            break;
        }
        *cancelRequested = false;
        if (allFinished)
            return;
    }
    logDevicesWithNotEnoughReadings();
}

void BatteryTest::evaluateAll()
{
    manager_.forEachDevice([](AttachedDevice& device) {
        std::vector<std::uint8_t>& readings = device.batteryTestReadings;
        if (readings.size() < kReadingsToJudge) {
            device.batteryConnected = true;
            device.batteryTestDone = true;
            return;
        }
        const bool verdict = judge(readings);
        logFailedBatteryValues(verdict, readings);
        device.batteryConnected = verdict;
        device.batteryTestDone = true;
    });
}

void BatteryTest::logDevicesWithNotEnoughReadings()
{
    manager_.forEachDevice([](AttachedDevice& device) {
        if (device.isFullyConnected() && device.batteryTestReadings.size() != kReadingsWanted)
            KIVLOG(WARNING) << device.getSerialNumber() << " only " << device.batteryTestReadings.size()
                            << " readings";
    });
}

void BatteryTest::logFailedBatteryValues(bool verdict, const std::vector<std::uint8_t>& readings)
{
    std::ostringstream line;
    line << "BT: ";
    for (std::uint8_t reading : readings)
        line << unsigned{reading} << ' ';
    if (verdict)
        KIVLOG(INFO) << line.str();
    else
        KIVLOG(WARNING) << line.str();
}

bool BatteryTest::judge(const std::vector<std::uint8_t>& readings)
{
    const std::size_t n = readings.size();
    if (n < kReadingsToJudge)
        return true;
    // The last reading does not take part; the mean still divides by the full count.
    std::vector<std::uint8_t> judged(readings.begin(), readings.end() - 1);
    const unsigned sum = std::accumulate(judged.begin(), judged.end(), 0u);
    const unsigned mean = sum / static_cast<unsigned>(n);
    if (mean <= kHighestLoadedMean)
        return true;
    // One low outlier does not count: the spread is taken from the second-smallest value.
    std::sort(judged.begin(), judged.end());
    const unsigned spread = unsigned{judged.back()} - unsigned{judged[1]};
    return spread <= kMostSteadySpread;
}

bool BatteryTest::isPending(AttachedDevice& device)
{
    return device.isFullyConnected() && !device.batteryTestDone
        && device.batteryTestReadings.size() != kReadingsWanted;
}

bool BatteryTest::isFinished(AttachedDevice& device)
{
    return device.batteryTestDone
        || (device.isFullyConnected() && device.batteryTestReadings.size() == kReadingsWanted);
}

bool BatteryTest::readOneValue(AttachedDevice& device)
{
    std::array<std::uint8_t, CR_ReadBattery::kReplyBytes> reply{};
    if (readQueuedBytes(device.getFtdiHandle(), reply.data(), CR_ReadBattery::kReplyBytes) != CR_ReadBattery::kReplyBytes)
        return false;
    const std::uint8_t reading = reply[CR_ReadBattery::kReadingOffset];
    if (reading >= CR_ReadBattery::kFirstInvalidReading)
        return false;
    device.batteryTestReadings.push_back(reading);
    return true;
}

}  // namespace kiv
