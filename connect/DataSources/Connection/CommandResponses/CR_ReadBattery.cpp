#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"

#include <algorithm>
#include <array>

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
// replies, so two honest readings in a row are the same count: the value is taken from two
// replies alike. A reading that sits on the edge of a count, or a logger that runs from its
// charger with no battery behind it, may never give two alike; then the middle of three whole
// readings in a row is taken, which lies between two honest readings whichever one of the three
// was garbled.
std::size_t middleReading(std::span<const std::vector<std::uint8_t>> three)
{
    std::array<std::size_t, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [three](std::size_t a, std::size_t b) {
        return three[a][CR_ReadBattery::kReadingOffset] < three[b][CR_ReadBattery::kReadingOffset];
    });
    return order[1];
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
        nullptr, &middleReading);
}

}  // namespace kiv
