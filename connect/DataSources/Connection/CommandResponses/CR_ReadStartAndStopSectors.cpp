#include "connect/DataSources/Connection/CommandResponses/CR_ReadStartAndStopSectors.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/KnownRecordings.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading start and stop sectors",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

void CR_ReadStartAndStopSectors::run(ConnectionManager& manager, bool markTimeouts)
{
    known_ = &manager.knownRecordings();
    runAttempts(manager, kSettings, markTimeouts, pendingStage4, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadStartAndStopSectors::checkResponse(AttachedDevice& device)
{
    return readSectorReply(*this, device, &decode, known_);
}

bool CR_ReadStartAndStopSectors::readSectorReply(CommandResponse& command, AttachedDevice& device,
                                                 Decoder decodeReply, const KnownRecordings* known)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return command.offerReply(device, reply, [decodeReply, known](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        DatxHeader* header = recordingHeader(d);
        if (!header)
            return true;
        RecordingFlags flags{d.getMemoryEmpty(), d.getBadStop()};
        DatxHeader decoded = *header;
        decodeReply(taken.first<kReplyBytes>(), decoded, flags);
        // Sectors that the logger's recording cannot fill come from a garbled reply: it is read,
        // but not taken, and the logger is asked again like one that did not answer. Sectors the
        // program remembers a recording of are held to what they were filled with: a set-up that
        // did not end may have left them under a block that asks for other samples.
        DatxHeader asMade = decoded;
        const std::optional<KnownRecordings::Description> made =
            known ? known->madeInSectors(d.getSerialNumber(), decoded.startSector, decoded.stopSector) : std::nullopt;
        if (made)
            KnownRecordings::describe(asMade, *made);
        // A recording downloaded before that nothing here remembers may lie under the blocks of a
        // set-up begun since, elsewhere: they tell nothing of what it fills, and its sectors stand
        // on two replies alike. It is not downloaded again here.
        const bool blocksMayBeASetUps = !made && d.getAlreadyDownloaded();
        if (!blocksMayBeASetUps && !d.checkRecordingSectors(asMade))
            return false;
        header->startSector = decoded.startSector;
        header->stopSector = decoded.stopSector;
        d.setMemoryEmpty(flags.memoryEmpty);
        d.setBadStop(flags.badStop);
        d.badStopNextSector = flags.nextSectorTold;
        d.badStopToBeToldAgain = false;
        return true;
    });
}

void CR_ReadStartAndStopSectors::decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header,
                                        RecordingFlags& flags)
{
    const std::string serial = header.getSerialNumberString();
    header.startSector = 0;
    if (reply[0] == kNoSector && reply[1] == kNoSector && (reply[2] == kNoSector || reply[2] == 0)) {
        flags.memoryEmpty = true;
        flags.badStop = true;
        header.stopSector = 0;
        KIVLOG(INFO) << serial << (reply[2] == kNoSector ? ": (bad stop)" : ": (bad stop 255 255 0)");
        KIVLOG(INFO) << serial << ": (no sector number information)";
        return;
    }
    header.stopSector = reply_fields::le24(reply.data());
    flags.memoryEmpty = false;
    KIVLOG(INFO) << serial << ": (stop sector " << header.stopSector << ")";
}

}  // namespace kiv
