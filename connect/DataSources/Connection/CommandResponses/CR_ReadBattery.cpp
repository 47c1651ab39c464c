#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"

#include <algorithm>
#include <numeric>
#include <vector>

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
// A battery at rest moves by far less than one count (21.6 mV) in the moment between two
// replies, so honest readings are the same count: the value is taken from two replies alike.
// A reading that sits on the edge of a count, or a logger that runs from its charger with no
// battery behind it, may never give two alike; then the middle of the readings is taken.
std::size_t middleReading(std::span<const std::vector<std::uint8_t>> replies)
{
    std::vector<std::size_t> order(replies.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [replies](std::size_t a, std::size_t b) {
        return replies[a][CR_ReadBattery::kReadingOffset] < replies[b][CR_ReadBattery::kReadingOffset];
    });
    return order[(order.size() - 1) / 2];
}
}  // namespace

void CR_ReadBattery::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage3, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadBattery::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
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
        nullptr, &middleReading);
}

}  // namespace kiv
