/*
 * Fetches the stop sector of a badly stopped recording and takes the LED-flash count and status
 * byte from its end, from which the header works out the stop time. The request has two forms,
 * chosen by model family and firmware: a single-sector command, or a sector stream cut down to one
 * sector. requestSector and afterSector belong together around each read, because the stream form
 * needs a recovery pause and the default port settings afterwards. Both are public and static, so
 * a sector can be asked for without an instance.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/CommandResponses/ReplyFields.h"
#include "connect/DataSources/Connection/SectorStreamRequest.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/KivDeviceType.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading LED flashes for bad stop",
                                          .pollPeriodMs = 50,
                                          .timeLimitSeconds = 120,
                                          .attempts = 1,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::AlwaysBadStop,
                                          .confirmation = CommandResponse::Confirmation::Always};
constexpr int kMillisecondsPerSecond = 1000;

std::uint32_t stopSectorOf(AttachedDevice& device)
{
    const DatxHeader* header = recordingHeader(device);
    return header ? header->stopSector : 0;
}
}  // namespace

// The list type selects a model family, and the type and code of that family's model are tested,
// not those the device reported. Only the firmware version is the device's own.
bool CR_ReadLEDFLashesForBadStoppers::usesDirectForm(int listType, int firmwareVersion)
{
    const LoggerModel& model = LoggerModels::ofFamily(static_cast<KivDeviceType>(listType));
    return LoggerModels::hasFeature(LoggerFeature::DirectSectorRead, model.deviceType, model.deviceCode,
                                    firmwareVersion);
}

void CR_ReadLEDFLashesForBadStoppers::run(ConnectionManager& manager, bool markTimeouts)
{
    sleepMs(kPauseBeforeMs);
    runAttempts(
        manager, kSettings, markTimeouts, pendingBadStop,
        [this](AttachedDevice& device) {
            // Reply bytes are announced only when the whole request went out.
            if (requestSector(listType, device, stopSectorOf(device)))
                device.expectReplyBytes(kReplyBytes);
        },
        [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadLEDFLashesForBadStoppers::requestSector(int listType, AttachedDevice& device, std::uint32_t sector)
{
    return usesDirectForm(listType, device.getFirmwareVersion()) ? requestDirect(device.getFtdiHandle(), sector)
                                                                 : requestStream(device.getFtdiHandle(), sector);
}

void CR_ReadLEDFLashesForBadStoppers::afterSector(int listType, AttachedDevice& device)
{
    if (usesDirectForm(listType, device.getFirmwareVersion()))
        return;
    KIVLOG(INFO) << "Bad stop: restoring device state";
    const int recoverySeconds = LoggerModels::ofFamily(static_cast<KivDeviceType>(listType)).streamRecoverySeconds;
    // The logger gets its rest before the port settings change. A recovery time of 2 seconds
    // sleeps 2000 ms; a model with 0 goes straight on to the port.
    if (recoverySeconds > 0)
        sleepMs(recoverySeconds * kMillisecondsPerSecond);
    AttachedDevice::restoreDefaultPortSettings(device.getFtdiHandle());
}

bool CR_ReadLEDFLashesForBadStoppers::requestDirect(FT_HANDLE handle, std::uint32_t sector)
{
    const auto writeOne = [handle](std::uint8_t byte) {
        std::uint32_t written = 0;
        // A byte counts as sent only when the driver reports both success and one byte written.
        return FT_Write(handle, &byte, 1, &written) == FT_OK && written == 1;
    };
    if (!writeOne(kDirectCommand))
        return false;
    sleepMs(kBytePauseMs);
    // The shifts are 16, 8 and 0, and the cast keeps the low eight bits of each, so sector
    // 0x012345 goes out as 01, 23, 45. Bits above the lowest 24 are not sent.
    for (int b = kSectorNumberBytes - 1; b >= 0; --b) {
        if (!writeOne(static_cast<std::uint8_t>(sector >> (8 * b))))
            return false;
        // Each sector byte is followed by 5 + 2 = 7 ms, the command byte by 5 ms only, so a
        // complete request spends at least 5 + 3 * 7 = 26 ms in pauses.
        sleepMs(kBytePauseMs);
        sleepMs(kDirectExtraPauseMs);
    }
    return true;
}

bool CR_ReadLEDFLashesForBadStoppers::requestStream(FT_HANDLE handle, std::uint32_t sector)
{
    // Start and stop are the same sector: exactly one is sent.
    return SectorStreamRequest::send(handle, sector, sector);
}

bool CR_ReadLEDFLashesForBadStoppers::checkResponse(AttachedDevice& device)
{
    std::uint8_t sector[kReplyBytes];
    if (device.readReply(sector, kReplyBytes) != kReplyBytes)
        return false;
    // This runs before the reply is offered, so the port is put back whether or not the sector is
    // accepted.
    afterSector(listType, device);
    // The counter dates the recording's end and the status byte goes into its file: like every
    // value that decides what is written, taken only when two reads of the sector in a row agree.
    return offerReply(device, sector, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (DatxHeader* header = recordingHeader(d))
            decode(taken.first<kReplyBytes>(), *header);
        return true;
    });
}

void CR_ReadLEDFLashesForBadStoppers::decode(std::span<const std::uint8_t, kReplyBytes> sector, DatxHeader& header)
{
    // The counter fills bytes 252 to 254, just before the status byte at 255; 00 01 2C reads as
    // 300. It must be stored before setStopTimeFromLedFlashes, which takes no argument and works
    // from the header.
    header.ledFlashCount = reply_fields::be24(&sector[kCounter]);
    header.statusByte = sector[kStatus];
    header.setStopTimeFromLedFlashes();
    KIVLOG(INFO) << "Bad stop: led flashes " << header.ledFlashCount;
}

}  // namespace kiv
