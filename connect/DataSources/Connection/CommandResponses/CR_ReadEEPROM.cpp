#include "connect/DataSources/Connection/CommandResponses/CR_ReadEEPROM.h"

#include <array>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/RecordingHeaderAccess.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
const CommandResponse::Settings kSettings{"reading EEPROM", 200, 6, 3, false, CommandResponse::Marking::IfAsked};

constexpr int kAny = -1;

// The models that keep a setup history: type, code, lowest and highest firmware.
struct EepromModel {
    int deviceType;
    int deviceCode;
    int firstFirmware;
    int lastFirmware;
};
constexpr int kNoLimit = 1 << 30;
constexpr std::array<EepromModel, 4> kEepromModels{{
    {9, kAny, 943, kNoLimit},  // MK4Plus
    {4, 16, 623, kNoLimit},    // MK4
    {kAny, 17, 643, kNoLimit},
    {7, kAny, 443, 499},       // Micro
}};

bool matches(int wanted, int actual) { return wanted == kAny || wanted == actual; }
}  // namespace

bool CR_ReadEEPROM::modelHasEeprom(int deviceType, int deviceCode, int firmwareVersion)
{
    for (const EepromModel& model : kEepromModels)
        if (matches(model.deviceType, deviceType) && matches(model.deviceCode, deviceCode)
            && firmwareVersion >= model.firstFirmware && firmwareVersion <= model.lastFirmware)
            return true;
    return false;
}

bool CR_ReadEEPROM::supportsEepromRead(const AttachedDevice& device)
{
    if (!pendingStage4(device))
        return false;
    const DatxHeader header = device.getHeader();
    return modelHasEeprom(header.deviceType, header.deviceCode, header.firmwareVersion);
}

void CR_ReadEEPROM::run(ConnectionManager& manager, bool markTimeouts)
{
    runAttempts(manager, kSettings, markTimeouts, supportsEepromRead, commandByte(kCommand),
                [this](AttachedDevice& device) { return checkResponse(device); });
}

bool CR_ReadEEPROM::checkResponse(AttachedDevice& device)
{
    std::uint8_t reply[kReplyBytes];
    if (readQueuedBytes(device.getFtdiHandle(), reply, kReplyBytes) != kReplyBytes)
        return false;
    if (DatxHeader* header = recordingHeader(device)) {
        header->setupHistoryBlock.assign(reply, reply + kReplyBytes);
        header->decodeSetupHistory();
    }
    device.responseReceived = true;
    return true;
}

}  // namespace kiv
