/*
 * Fetches the EEPROM block from loggers whose model and firmware have that feature and decodes it
 * as setup history into the recording header. supportsEepromRead chooses the devices that run
 * asks. checkResponse lets only a block of full length go on to offerReply, and the callback given
 * there does the storing.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_ReadEEPROM.h"

#include <array>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{.description = "reading EEPROM",
                                          .pollPeriodMs = 200,
                                          .timeLimitSeconds = 6,
                                          .attempts = 3,
                                          .allDevices = false,
                                          .marking = CommandResponse::Marking::IfAsked,
                                          .confirmation = CommandResponse::Confirmation::Always};

}  // namespace

bool CR_ReadEEPROM::modelHasEeprom(int deviceType, int deviceCode, int firmwareVersion)
{
    return LoggerModels::hasFeature(LoggerFeature::Eeprom, deviceType, deviceCode, firmwareVersion);
}

bool CR_ReadEEPROM::supportsEepromRead(const AttachedDevice& device)
{
    // The pending test comes first, so the header is fetched and the model looked up only for
    // devices that pass it.
    if (!pendingStage4(device))
        return false;
    const DatxHeader header = device.getHeader();
    return modelHasEeprom(header.deviceType, header.deviceCode, header.firmwareVersion);
}

void CR_ReadEEPROM::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, supportsEepromRead, commandByte(kCommand, kReplyBytes),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadEEPROM::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (device.readReply(reply, kReplyBytes) != kReplyBytes)
        return false;
    return offerReply(device, reply, [](AttachedDevice& d, std::span<const std::uint8_t> taken) {
        if (DatxHeader* header = recordingHeader(d)) {
            // The block must be in the header before decoding, since decodeSetupHistory takes no
            // argument and works on the header itself.
            header->setupHistoryBlock.assign(taken.begin(), taken.end());
            header->decodeSetupHistory();
        }
        // The callback reports true without a recording header as well; the block is then dropped.
        return true;
    });
}

}  // namespace kiv
