/*
 * Asks bad-stopped loggers for the next sector they would write and turns the answer into the
 * recording's start and stop sectors. The sending and confirming lie in the base class, while the
 * reading is shared with CR_ReadStartAndStopSectors, which is handed this class's decode to
 * interpret the bytes.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"

#include "base/Log.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
// The logger may take long to search its memory for the last written sector.
const CommandResponse::Settings kSettings{.description = "stop sector for bad stop",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 120,
                                          .attempts = 2,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::AlwaysBadStop,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

void CR_ReadStopSectorForBadStoppers::run(ConnectionManager& manager, bool markTimeouts)
{
    // Must be set before runAttempts, which calls checkResponse and so passes this pointer on.
    known_ = &manager.knownRecordings();
    // Marking::AlwaysBadStop is tested before markTimeouts, so silent bad-stopped loggers are
    // failed whatever the caller passes.
    runAttempts(manager, kSettings, markTimeouts, pendingBadStop, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadStopSectorForBadStoppers::checkResponse(AttachedDevice& device)
{
    return CR_ReadStartAndStopSectors::readSectorReply(*this, device, &decode, known_);
}

void CR_ReadStopSectorForBadStoppers::decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header,
                                             RecordingFlags& flags)
{
    const std::uint32_t next = reply_fields::le24(reply.data());
    flags.nextSectorTold = next == kNoSector ? 0 : next;
    header.startSector = 0;
    // Next sector 0 or 1 counts as an empty memory, and so does the no-sector value. Returning
    // here also keeps 0 from wrapping round in the subtraction below.
    if (next == kNoSector || next <= 1) {
        header.stopSector = 0;
        flags.memoryEmpty = true;
        flags.badStop = false;
        KIVLOG(INFO) << (next == kNoSector ? "Bad stop: no sector information" : "Bad stop: last sector 0");
        return;
    }
    // The stop sector is the last one written: a reply of 2 gives 1, and 2049 gives 2048.
    header.stopSector = next - 1;
    flags.memoryEmpty = false;
    KIVLOG(INFO) << "Bad stop: found last sector " << header.stopSector;
}

}  // namespace kiv
