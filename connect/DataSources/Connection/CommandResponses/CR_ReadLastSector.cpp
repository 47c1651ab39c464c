/*
 * Reads a logger's last-sector reply and spreads it over the recording header and two flags of the
 * device. checkResponse offers only replies of full length, and its callback does nothing with
 * them if the device has no recording header. decode knows nothing of the device: it gets the
 * firmware version as a number and the flags as a separate struct, which the callback fills
 * beforehand and copies back.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"

#include <algorithm>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading last sector",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

void CR_ReadLastSector::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage4, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadLastSector::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (DatxHeader* header = recordingHeader(d)) {
            // decode works on this copy, so the device sees its results only through the two
            // assignments after the call.
            DeviceFlags flags{d.recordingOffsetAll255, d.alreadyDownloaded};
            decode(taken.first<kReplyBytes>(), d.getFirmwareVersion(), *header, flags);
            d.recordingOffsetAll255 = flags.recordingOffsetAll255;
            d.alreadyDownloaded = flags.alreadyDownloaded;
        }
        return true;
    });
}

void CR_ReadLastSector::decode(std::span<const std::uint8_t, kReplyBytes> reply, int deviceFirmware,
                               DatxHeader& header, DeviceFlags& flags)
{
    using namespace reply_fields;
    // All the offset bytes must be erased for this flag; a single byte of another value clears it.
    flags.recordingOffsetAll255 =
        std::all_of(reply.begin(), reply.begin() + kOffsetBytes, [](std::uint8_t b) { return b == kErased; });

    // A mode above the highest known one is stored as -1, not as the raw byte. The log line below
    // needs startMode set first, as it asks the header for the mode's name.
    const int mode = reply[kStartMode];
    header.startMode = mode <= kHighestStartMode ? mode : -1;
    KIVLOG(INFO) << header.getSerialNumberString() << ": (start: " << header.getStartModeString() << ")";

    header.setupStartOffsetSeconds = le24(&reply[kSetupStartOffset]);
    header.setupDurationBlocks = le24(&reply[kSetupDuration]);
    header.lastSectorWordA = static_cast<std::uint16_t>(le16(&reply[kWordA]));
    header.lastSectorWordB = static_cast<std::uint16_t>(le16(&reply[kWordB]));
    // The remainder leaves the minor part of the firmware version. Below the threshold the byte is
    // ignored and lastSectorFlag keeps its value; from there on, only a byte of exactly 1 sets it.
    if (deviceFirmware % kFirmwareMinorModulus >= kFlagFirmwareMinor)
        header.lastSectorFlag = reply[kFlag] == 1;
    // Erased means not yet downloaded; every other value, zero included, counts as downloaded.
    flags.alreadyDownloaded = reply[kDownloaded] != kErased;
}

}  // namespace kiv
