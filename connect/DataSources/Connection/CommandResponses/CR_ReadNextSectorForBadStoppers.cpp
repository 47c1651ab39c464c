#include "connect/DataSources/Connection/CommandResponses/CR_ReadNextSectorForBadStoppers.h"

#include <algorithm>
#include <set>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"

namespace kiv {

namespace {
// One sector, at the command speed or streamed: it comes within seconds or not at all. A sector
// found erased bears out a memory told empty, whose recording the set-up then writes over; one
// garbled byte of the request asks for another sector, which may well be erased, so the sector is
// taken only when two reads in a row agree.
const CommandResponse::Settings kSettings{.description = "reading the next sector for bad stop",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 10,
                                          .attempts = 1,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};
// What a byte of memory the logger never wrote reads as.
constexpr std::uint8_t kErasedByte = 0xFF;
}  // namespace

bool CR_ReadNextSectorForBadStoppers::pendingLook(const AttachedDevice& device)
{
    return pendingStage4(device) && device.badStopNextSector.has_value() && device.getMemoryEmpty()
        && !device.badStopToBeToldAgain;
}

void CR_ReadNextSectorForBadStoppers::run(ConnectionManager& manager, bool)
{
    std::set<AttachedDevice*> asked;
    runAttempts(
        manager, kSettings, false, pendingLook,
        [this, &asked](AttachedDevice& device) {
            if (CR_ReadLEDFLashesForBadStoppers::requestSector(listType, device, *device.badStopNextSector)) {
                device.expectReplyBytes(kReplyBytes);
                asked.insert(&device);
            }
        },
        [this](AttachedDevice& device) { return checkResponse(device); });
    // A sector that did not come whole (a byte lost, or its end late) is not one found erased,
    // and a memory's end sends nothing: the logger is asked for its stop again, as one written
    // there. Its line owes nothing more for the look; one asked on "s" is still at the download
    // speed.
    for (AttachedDevice* device : asked) {
        if (!leftUnanswered(*device))
            continue;
        if (!CR_ReadLEDFLashesForBadStoppers::usesDirectForm(listType, device->getFirmwareVersion()))
            AttachedDevice::restoreDefaultPortSettings(device->getFtdiHandle());
        device->forgoReplyBytes(kReplyBytes);
        KIVLOG(INFO) << "Device " << device->getSerialNumber() << ": bad stop: sector "
                     << device->badStopNextSector.value_or(0)
                     << ", the next it tells it would write, could not be read; asking for its stop again";
        device->badStopToBeToldAgain = true;
    }
}

bool CR_ReadNextSectorForBadStoppers::checkResponse(AttachedDevice& device)
{
    std::uint8_t sector[kReplyBytes];
    if (device.readReply(sector, kReplyBytes) != kReplyBytes)
        return false;
    CR_ReadLEDFLashesForBadStoppers::afterSector(listType, device);
    return offerReply(device, sector, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        const std::uint32_t next = d.badStopNextSector.value_or(0);
        if (std::ranges::all_of(taken, [](std::uint8_t b) { return b == kErasedByte; })) {
            KIVLOG(INFO) << "Bad stop: sector " << next << " not written";
            return true;
        }
        KIVLOG(INFO) << "Device " << d.getSerialNumber() << ": bad stop: sector " << next
                     << ", the next it tells it would write, is written; asking for its stop again";
        d.badStopToBeToldAgain = true;
        return true;
    });
}

}  // namespace kiv
