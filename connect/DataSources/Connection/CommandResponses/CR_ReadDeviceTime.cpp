#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"

#include <cstdlib>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

namespace {
constexpr int kTimeLimitSeconds = 10;
const CommandResponse::Settings kSettings{.description = "reading device time",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = kTimeLimitSeconds,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked};
// A device clock this far behind the PC has wrapped round its period (at least once more).
constexpr int kWrapYears = 6;
// A larger difference from the PC is worth a line in the log.
constexpr std::int64_t kNotableDifferenceSeconds = 20;
// Two replies of one clock, one attempt apart: the same time of the last set, and seconds
// counted on by no more than one wait (doubled with many devices) and a little.
constexpr std::uint32_t kMostSecondsBetweenReplies = 2 * kTimeLimitSeconds + 2;

bool sameClock(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    const std::uint32_t counted = device_clock::le32(now.data() + 4) - device_clock::le32(before.data() + 4);
    return device_clock::le32(now.data()) == device_clock::le32(before.data()) && counted <= kMostSecondsBetweenReplies;
}
}  // namespace

void CR_ReadDeviceTime::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage3, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadDeviceTime::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, &takeReply, Tolerance{&sameClock});
}

bool CR_ReadDeviceTime::takeReply(AttachedDevice& device, std::span<const std::uint8_t> reply)
{
    const std::uint32_t base = device_clock::le32(reply.data()) + device_clock::kPeriodSeconds;
    const std::uint32_t counted = device_clock::le32(reply.data() + 4);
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
    return true;
}

}  // namespace kiv
