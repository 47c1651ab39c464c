/*
 * Reads the file code of a recording from the logger and keeps it as text in the recording header.
 * checkResponse accepts only a reply of full length and offers it, and the callback passes it to
 * decode if the device has a recording header.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadFileCode.h"

#include <algorithm>
#include <string>

#include <boost/algorithm/string/trim.hpp>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading file code",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

void CR_ReadFileCode::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, pendingStage4, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadFileCode::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (DatxHeader* header = recordingHeader(d))
            decode(taken.first<kReplyBytes>(), *header);
        return true;
    });
}

void CR_ReadFileCode::decode(std::span<const std::uint8_t, kReplyBytes> reply, DatxHeader& header)
{
    // Eight erased bytes contain no zero, so without this return they would become an
    // eight-character code. The header keeps the file code it had. One byte of another value is
    // enough for the reply to be decoded.
    if (std::all_of(reply.begin(), reply.end(), [](std::uint8_t b) { return b == kErased; }))
        return;
    // A code that fills all eight bytes has no terminator; find then returns the end and the whole
    // reply is used. The bytes 'A', 'B', space, 0 give "AB" once the trailing space is trimmed,
    // and a leading zero gives an empty code.
    const auto end = std::find(reply.begin(), reply.end(), std::uint8_t{0});
    std::string code(reply.begin(), end);
    boost::algorithm::trim_right(code);
    header.fileCode = code;
}

}  // namespace kiv
