/*
 * Puts the bad-stop question a second time to the loggers flagged for it and fails those whose
 * next sector differs from the one kept in badStopNextSector. The base class sends the request and
 * confirms the replies; a confirmed reply goes through nextSectorOf to keepsItsWord. That method
 * clears the flag as it judges, so a flag still set after the attempts shows run which loggers
 * gave no usable answer.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorAgainForBadStoppers.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"

namespace kiv {

namespace {
// As the first search: the logger may take long to look through its memory.
const CommandResponse::Settings kSettings{.description = "stop sector for bad stop, asked again",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 120,
                                          .attempts = 2,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

bool CR_ReadStopSectorAgainForBadStoppers::pendingAgain(const AttachedDevice& device)
{
    return pendingStage4(device) && device.badStopToBeToldAgain;
}

void CR_ReadStopSectorAgainForBadStoppers::run(ConnectionManager& manager, bool)
{
    // Noted before the attempts, because the loop below must know whom the question concerned. If
    // the connection changes, runAttempts throws, the loop is skipped and loggers not yet judged
    // keep their flag.
    std::vector<AttachedDevice*> asked;
    manager.forEachDevice([&asked](AttachedDevice& device) {
        if (pendingAgain(device))
            asked.push_back(&device);
    });
    // With false here and Marking::IfAsked, the base class does not fail silent loggers itself;
    // the loop below does. It goes by the flag, since runAttempts has reset responseReceived by
    // the time it returns.
    runAttempts(manager, kSettings, false, pendingAgain,
                commandByte(CR_ReadStopSectorForBadStoppers::kCommand, CR_ReadStopSectorForBadStoppers::kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
    // A logger that gave no answer to hold to its first is not taken at its word either.
    for (AttachedDevice* device : asked) {
        if (device->badStopToBeToldAgain && !keepsItsWord(*device, std::nullopt))
            device->connectionFailed = true;
    }
}

bool CR_ReadStopSectorAgainForBadStoppers::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[CR_ReadStopSectorForBadStoppers::kReplyBytes];
    if (device.readReply(reply, sizeof reply) != sizeof reply)
        return false;
    // Confirmation::Always makes offerReply hold the reply, so this runs only once a second reply
    // has agreed with it.
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (!keepsItsWord(d, nextSectorOf(taken)))
            d.connectionFailed = true;
        // True even on a mismatch: the question was answered. False would count the logger as
        // silent and log that no two replies were alike.
        return true;
    });
}

std::uint32_t CR_ReadStopSectorAgainForBadStoppers::nextSectorOf(std::span<const std::uint8_t> reply)
{
    // Bytes 10 27 00 give 0x002710, sector 10000. The no-sector value becomes 0, as in the first
    // search's decode, so the two answers can be compared.
    const std::uint32_t next = reply_fields::le24(reply.data());
    return next == CR_ReadStopSectorForBadStoppers::kNoSector ? 0 : next;
}

bool CR_ReadStopSectorAgainForBadStoppers::keepsItsWord(AttachedDevice& device, std::optional<std::uint32_t> told)
{
    device.badStopToBeToldAgain = false;
    const std::uint32_t first = device.badStopNextSector.value_or(0);
    // An empty `told` equals no number, so a silent logger fails even when its first answer was 0
    // or is absent.
    if (told == first) {
        KIVLOG(INFO) << "Bad stop: told again, next sector " << first;
        return true;
    }
    KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": bad stop: it told " << first
                    << " as the next sector it would write, then "
                    << (told ? std::to_string(*told) : std::string("nothing that could be read"))
                    << "; its recording stays on it, please try again";
    return false;
}

}  // namespace kiv
