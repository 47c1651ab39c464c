#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading battery",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
// Two readings of one battery, one attempt apart, lie this close (a reading wanders a little
// from one to the next); what comes before the reading stays the same.
constexpr int kMostReadingChange = 32;

bool sameBattery(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    const int change = int(now[CR_ReadBattery::kReadingOffset]) - int(before[CR_ReadBattery::kReadingOffset]);
    return now[0] == before[0] && change <= kMostReadingChange && change >= -kMostReadingChange;
}
}  // namespace

void CR_ReadBattery::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage3, commandByte(kCommand),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadBattery::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (readQueuedBytes(device.getFtdiHandle(), reply, kReplyBytes) != kReplyBytes)
        return false;
    const std::uint8_t reading = reply[kReadingOffset];
    if (reading >= kFirstInvalidReading)
        return false;
    return offerReply(
        device, reply,
        [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
            const float volts = taken[kReadingOffset] / kReadingPerVolt;
            d.setBatteryVoltage(volts);
            KIVLOG(INFO) << d.ftdiIndex << ": (" << volts << "V)";
            return true;
        },
        &sameBattery);
}

}  // namespace kiv
