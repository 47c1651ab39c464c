/*
 * Sends the downloaded mark to loggers whose recording was saved and whose firmware knows it,
 * without going through runAttempts, as there is no reply to wait for. One pass sends the marks; a
 * second clears the reply state and purges the open ports. When `among` is set, both passes keep
 * to the loggers it accepts.
 */
#include "connect/DataSources/Connection/CommandResponses/CR_SetFileDownloadedFlag.h"

#include <string_view>

#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
// The first firmware of each device type that knows the mark.
struct MarkFirmware {
    int deviceType;
    int firstFirmware;
};
// A device type without a row here never gets the mark. For type 4, firmware 610 is refused and
// 611 accepted.
constexpr MarkFirmware kMarkFirmware[] = {
    {7, 430},  // Micro
    {4, 611},  // MK4
    {9, 930},  // MK4Plus
};
}  // namespace

bool CR_SetFileDownloadedFlag::takesMark(const AttachedDevice& device)
{
    return device.isFullyConnected() && device.getDownloadState() == DL_STATE_SUCCESSFUL && !device.markWithheld
        && knowsMark(device);
}

bool CR_SetFileDownloadedFlag::knowsMark(const AttachedDevice& device)
{
    const int type = device.getDeviceType();
    const int firmware = device.getFirmwareVersion();
    for (const MarkFirmware& row : kMarkFirmware) {
        if (row.deviceType == type)
            return firmware >= row.firstFirmware;
    }
    return false;
}

void CR_SetFileDownloadedFlag::run(ConnectionManager& manager, bool markTimeouts)
{
    (void)markTimeouts;
    manager.forEachDevice([this](AttachedDevice& device) {
        if ((!among || among(device)) && takesMark(device))
            sendMark(device);
    });
    // This pass also takes in loggers that got no mark, since a responseReceived left set would
    // keep them from being pending for a later command.
    manager.forEachDevice([this](AttachedDevice& device) {
        if (among && !among(device))
            return;
        device.responseReceived = false;
        if (device.hasOpenPort())
            FT_Purge(device.getFtdiHandle(), FT_PURGE_RX | FT_PURGE_TX);
    });
}

void CR_SetFileDownloadedFlag::sendMark(AttachedDevice& device)
{
    // The string_view ends before the terminating null, so just the four letters are sent.
    for (char letter : std::string_view(kTag)) {
        // A letter that fails to go out ends the sending, so the command byte never follows an
        // incomplete tag.
        if (writeCommandByte(device.getFtdiHandle(), static_cast<std::uint8_t>(letter)) != 1)
            return;
    }
    writeCommandByte(device.getFtdiHandle(), kCommand);
}

}  // namespace kiv
