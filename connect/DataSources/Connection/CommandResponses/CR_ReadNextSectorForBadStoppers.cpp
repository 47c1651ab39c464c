#include "connect/DataSources/Connection/CommandResponses/CR_ReadNextSectorForBadStoppers.h"

#include <algorithm>
#include <optional>
#include <span>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"

namespace kiv {

namespace {
// A logger that could not be read is not set up either: it is marked like a silent one whatever
// the caller asks.
const CommandResponse::Settings kSettings{.description = "reading the next sector for bad stop",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 120,
                                          .attempts = 1,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::Always};
// What a byte of memory the logger never wrote reads as.
constexpr std::uint8_t kErasedByte = 0xFF;
}  // namespace

bool CR_ReadNextSectorForBadStoppers::pendingNextSector(const AttachedDevice& device)
{
    return pendingStage4(device) && device.getNextSectorToldUnwritten().has_value();
}

void CR_ReadNextSectorForBadStoppers::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(
        manager, kSettings, markTimeouts, pendingNextSector,
        [this](AttachedDevice& device) {
            const std::optional<std::uint32_t> sector = device.getNextSectorToldUnwritten();
            if (sector && CR_ReadLEDFLashesForBadStoppers::requestSector(listType, device, *sector))
                device.expectReplyBytes(kReplyBytes);
        },
        [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadNextSectorForBadStoppers::checkResponse(AttachedDevice& device)
{
    std::uint8_t sector[kReplyBytes];
    if (device.readReply(sector, kReplyBytes) != kReplyBytes)
        return false;
    CR_ReadLEDFLashesForBadStoppers::afterSector(listType, device);
    return offerReply(device, sector, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        const std::uint32_t next = d.getNextSectorToldUnwritten().value_or(0);
        d.setNextSectorToldUnwritten(std::nullopt);
        if (std::ranges::all_of(taken, [](std::uint8_t b) { return b == kErasedByte; })) {
            KIVLOG(INFO) << "Bad stop: sector " << next << " not written";
            return true;
        }
        KIVLOG(WARNING) << "Device " << d.getSerialNumber() << ": bad stop: sector " << next
                        << ", the next it tells it would write, was written; its recording stays on it";
        d.connectionFailed = true;
        return true;
    });
}

}  // namespace kiv
