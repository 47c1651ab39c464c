#include "connect/DataSources/Connection/CommandResponses/CR_ReadBattery.h"

#include <cstdlib>
#include <span>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading battery",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = CR_ReadBattery::kTimeLimitSeconds,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always,
                                          .unconfirmedMarked = false};

// Two readings of one battery agree when they lie within the battery's own tolerance: a battery
// at rest moves by far less than that between two replies, and one that honestly wanders (a
// reading on the edge of a count) stays inside it. A value is taken from two replies alike, or
// from three in a row that all agree so; a garbled reading among them lies within the tolerance
// too, and is then a reading the battery could give.
bool withinTheBatterysTolerance(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    const int a = before[CR_ReadBattery::kReadingOffset];
    const int b = now[CR_ReadBattery::kReadingOffset];
    return std::abs(a - b) <= CR_ReadBattery::kToleranceReadings;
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
        Tolerance{&withinTheBatterysTolerance, 3});
}

}  // namespace kiv
