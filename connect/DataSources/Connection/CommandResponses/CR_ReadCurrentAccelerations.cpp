#include "connect/DataSources/Connection/CommandResponses/CR_ReadCurrentAccelerations.h"

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/RecordingInfo.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading accelerations",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked};

// Read by the block the logger holds now, which is its recording's unless a set-up that did not
// end left another.
bool recordsTenBit(const AttachedDevice& device)
{
    return device.getRecordingInfo().getNumRecordings() > 0
        && device.currentSampling().bitResolution == CR_ReadCurrentAccelerations::kTenBitResolution;
}
}  // namespace

void CR_ReadCurrentAccelerations::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingConnected, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadCurrentAccelerations::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    std::size_t marker = 0;
    while (marker <= kLastMarkerOffset && reply[marker] != kMarker)
        ++marker;
    if (marker > kLastMarkerOffset)
        return false;
    // No reply is held back here: the values are found after their marker wherever it stands,
    // so a byte left over before it moves nothing, and two readings of a moving logger differ.

    const std::uint16_t scale = recordsTenBit(device) ? kTenBitScale : 1;
    device.accelReadings.push_back({static_cast<std::uint16_t>(reply[marker + 1] * scale),
                                    static_cast<std::uint16_t>(reply[marker + 2] * scale),
                                    static_cast<std::uint16_t>(reply[marker + 3] * scale)});
    device.responseReceived = true;
    return true;
}

}  // namespace kiv
