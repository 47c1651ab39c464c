#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"

#include <cstdlib>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading device time",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked};
// A device clock this far behind the PC has wrapped round its period (at least once more).
constexpr int kWrapYears = 6;
// A larger difference from the PC is worth a line in the log.
constexpr std::int64_t kNotableDifferenceSeconds = 20;
}  // namespace

void CR_ReadDeviceTime::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage3, commandByte(kCommand),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadDeviceTime::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (readQueuedBytes(device.getFtdiHandle(), reply, kReplyBytes) != kReplyBytes)
        return false;
    if (holdUnconfirmed(device, reply))
        return true;

    const std::uint32_t base = device_clock::le32(reply) + device_clock::kPeriodSeconds;
    const std::uint32_t counted = device_clock::le32(reply + 4);
    DateTime lastSet = device_clock::plusSeconds(device_clock::kEpoch, base);
    DateTime deviceTime = device_clock::plusSeconds(device_clock::kEpoch, std::int64_t(base) + counted);
    DateTime now;
    now.setToNow();
    while (deviceTime.year + kWrapYears < now.year) {
        deviceTime = device_clock::plusSeconds(deviceTime, device_clock::kPeriodSeconds);
        lastSet = device_clock::plusSeconds(lastSet, device_clock::kPeriodSeconds);
    }
    device.pcTimeAtLastSet = lastSet;
    device.deviceTime = deviceTime;

    KIVLOG(INFO) << "PC time: " << lastSet.toString();
    KIVLOG(INFO) << "Device time: " << deviceTime.toString();
    KIVLOG(INFO) << "Updated time: " << now.toString();
    const std::int64_t difference = std::llabs(deviceTime.secondsUntil(now));
    if (difference > kNotableDifferenceSeconds)
        KIVLOG(INFO) << "Local device time difference: " << difference << " seconds";

    device.responseReceived = true;
    return true;
}

}  // namespace kiv
