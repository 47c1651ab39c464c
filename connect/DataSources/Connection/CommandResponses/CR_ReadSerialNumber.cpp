/*
 * Asks stage-3 loggers for their serial digits with "n" and sets them on devices that have no
 * serial yet. The reply is five or six bytes long depending on the model, so replyLength() serves
 * both the request and the read, which must agree on the length. takeReply() then puts the digits
 * in header order and undoes their offset.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadSerialNumber.h"

#include <algorithm>
#include <array>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading serial number",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked};
// Reply offsets of header digits 0 to 4.
constexpr std::size_t kDigitOffsets[5] = {0, 5, 1, 2, 3};
// The header digit that the short reply lacks; its place in the table, offset 5, lies just past
// the five bytes received.
constexpr std::size_t kSecondDigit = 1;
}  // namespace

void CR_ReadSerialNumber::run(ConnectionManager& manager, bool markTimeouts)
{
    // The command is built anew for each device because the expected length depends on its model.
    runAttempts(
        manager, kSettings, markTimeouts, pendingStage3,
        [](AttachedDevice& device) { commandByte(kCommand, replyLength(device))(device); },
        [this](AttachedDevice& device) { return checkResponse(device); });
}

std::uint32_t CR_ReadSerialNumber::replyLength(const AttachedDevice& device)
{
    const LoggerModel* model = LoggerModels::find(device.getDeviceCode());
    // An unknown device code falls back to the six-byte reply.
    return model && model->shortSerialReply ? kShortReplyBytes : kReplyBytes;
}

bool CR_ReadSerialNumber::checkResponse(AttachedDevice& device)
{
    const std::uint32_t length = replyLength(device);
    std::uint8_t reply[kReplyBytes] = {};
    if (device.readReply(reply, length) != length)
        return false;
    return offerReply(device, std::span<const std::uint8_t>(reply, length), &takeReply);
}

bool CR_ReadSerialNumber::takeReply(AttachedDevice& device, std::span<const std::uint8_t> taken)
{
    const bool shortReply = taken.size() < kReplyBytes;
    // The short reply has no byte for the second digit, which is set to 0 below.
    std::uint8_t reply[kReplyBytes] = {};
    std::copy(taken.begin(), taken.end(), reply);
    // A serial already known is kept; the reply is then only logged and still counts as taken.
    if (device.getSerialNumber() == AttachedDevice::kNoSerialText) {
        std::array<std::uint8_t, 5> digits{};
        // The addition wraps at 256 through the cast: a byte of 243 plus 16 is 259, which gives
        // digit 3.
        for (std::size_t d = 0; d < digits.size(); ++d)
            digits[d] = static_cast<std::uint8_t>(reply[kDigitOffsets[d]] + kDigitOffset);
        // The zero filling the missing byte has become 16 in the loop, which is no digit, so it is
        // overwritten here.
        if (shortReply)
            digits[kSecondDigit] = 0;
        device.setSerialDigits(digits);
    }
    KIVLOG(INFO) << device.ftdiIndex << ": (" << device.getSerialNumber() << ")";
    return true;
}

}  // namespace kiv
