/*
 * Asks loggers for their firmware version and device code and stores both on the device. The
 * second reply byte decides how long the reply is: for some models a third byte with the high part
 * of the firmware follows. The two bytes already read are then kept in a map until that byte
 * arrives, perhaps on a later poll. Complete replies of either length go through offerReply to
 * takeReply, which hands them to store.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceCompatibility.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading device compatibility",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = true,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
}  // namespace

// A device code that the model table does not know counts as sending no high byte, so its reply is
// complete at two bytes.
bool CR_ReadDeviceCompatibility::sendsFirmwareHighByte(int deviceCode)
{
    const LoggerModel* model = LoggerModels::find(deviceCode);
    return model && model->sendsFirmwareHighByte;
}

void CR_ReadDeviceCompatibility::run(ConnectionManager& manager, bool markTimeouts)
{
    // The map is keyed by device address, so an entry left from another run would make the first
    // byte of a new reply pass for a high byte.
    awaitingHighByte_.clear();
    runAttempts(manager, kSettings, markTimeouts, pendingStage3,
                [this](AttachedDevice& device) { request(device); },
                [this](AttachedDevice& device) { return checkResponse(device); });
    awaitingHighByte_.clear();
}

void CR_ReadDeviceCompatibility::request(AttachedDevice& device)
{
    // A retry must not pair the two bytes of the last reply with a byte of the next one.
    if (awaitingHighByte_.erase(&device) > 0)
        device.dropWaiting();
    commandByte(kCommand, kReplyBytes)(device);
}

bool CR_ReadDeviceCompatibility::checkResponse(AttachedDevice& device)
{
    auto waiting = awaitingHighByte_.find(&device);
    // Without a kept head this poll starts at the first byte of a reply; with one, only the high
    // byte is still awaited.
    if (waiting == awaitingHighByte_.end()) {
        std::array<std::uint8_t, kReplyBytes> head{};
        if (device.readReply(head.data(), kReplyBytes) != kReplyBytes)
            return false;
        if (!sendsFirmwareHighByte(head[1])) {
            return offerReply(device, head, &takeReply);
        }
        // This model's reply is a byte longer than the head says of the others.
        device.expectReplyBytes(kHighByteBytes);
        waiting = awaitingHighByte_.emplace(&device, head).first;
    }
    std::uint8_t high = 0;
    // The head stays in the map here, so the next poll resumes at the high byte.
    if (device.readReply(&high, kHighByteBytes) != kHighByteBytes)
        return false;
    const std::array<std::uint8_t, kReplyBytes + kHighByteBytes> whole{waiting->second[0], waiting->second[1], high};
    // Erasing invalidates the iterator, so this comes after the head is copied into whole. It must
    // happen before the next reply, which starts with a head of its own.
    awaitingHighByte_.erase(waiting);
    return offerReply(device, whole, &takeReply);
}

bool CR_ReadDeviceCompatibility::takeReply(AttachedDevice& device, std::span<const std::uint8_t> reply)
{
    store(device, reply[0], reply[1], reply.size() > kReplyBytes ? reply[kReplyBytes] : 0);
    return true;
}

void CR_ReadDeviceCompatibility::store(AttachedDevice& device, std::uint8_t firmwareLow, std::uint8_t deviceCode,
                                       std::uint8_t firmwareHigh)
{
    // A high byte of 1 and a low byte of 44 give 1 * 256 + 44 = 300. Two-byte replies arrive with
    // a high byte of 0 and so stay within 0 to 255.
    const int firmware = firmwareHigh * 256 + firmwareLow;
    device.setDeviceCode(deviceCode);
    device.updateHeader([&](DatxHeader& header) { header.firmwareVersion = firmware; });
    // The models that the enumeration recognises by their EEPROM carry their device code as
    // their family code.
    if (const LoggerModel* model = LoggerModels::find(deviceCode); model && !model->ftdiDescriptionCode.empty())
        device.familyCode = deviceCode;
    KIVLOG(INFO) << device.ftdiIndex << ": (firmware " << firmware << ")";
}

}  // namespace kiv
