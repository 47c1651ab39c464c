/*
 * Sends "m" to the pending loggers and stores the three offsets they answer with on the device.
 * run() hands the shared attempt loop the filter, the request and checkResponse(), which reads the
 * six bytes and passes them to offerReply(); only a reply taken there is decoded into magOffsets.
 * The recording header is consulted for the logger's features but not written.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadMagOffsets.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading mag offsets",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked};
}  // namespace

bool CR_ReadMagOffsets::pendingMagOffsets(const AttachedDevice& device)
{
    // Only the firmware that interleaves magnetometer groups answers "m".
    return pendingConnected(device) && device.getHeader().hasFeature(LoggerFeature::InterleavedSampleGroups);
}

void CR_ReadMagOffsets::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingMagOffsets, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadMagOffsets::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    // A short read leaves magOffsets as it was, and returning false tells the loop that this
    // logger has not answered yet.
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        d.magOffsets = decode(taken.first<kReplyBytes>());
        KIVLOG(INFO) << "Mag offset: (" << d.magOffsets.x << ", " << d.magOffsets.y << ", " << d.magOffsets.z << ")";
        return true;
    });
}

AccelTriple CR_ReadMagOffsets::decode(std::span<const std::uint8_t, kReplyBytes> reply)
{
    using reply_fields::le16;
    // Each axis is low byte first and kept as an unsigned 16-bit pattern: bytes 0x34 0x12 give
    // 0x1234, or 4660, and 0xFF 0xFF gives 65535, not -1.
    return {static_cast<std::uint16_t>(le16(&reply[0])), static_cast<std::uint16_t>(le16(&reply[2])),
            static_cast<std::uint16_t>(le16(&reply[4]))};
}

}  // namespace kiv
