/*
 * Gives ports without a known family a placeholder device and sets up its recording entries
 * without sending a command.
 */
#include "connect/DataSources/AttachedDeviceList_Unknown.h"

#include "connect/DataSources/AttachedDevice_Unknown.h"
#include "connect/DataSources/RecordingInfo_mK3.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

AttachedDeviceList_Unknown::AttachedDeviceList_Unknown() : AttachedDeviceList(KIV_DEVICE_UNKNOWN) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_Unknown::createDevice()
{
    // No model stands behind these ports, so the values are fixed here: -1 for type and code, and
    // 252 payload bytes per sector.
    static const FamilyHeader kFamily{-1, -1, 252};
    return makeDevice<AttachedDevice_Unknown, RecordingInfo_mK3>(kFamily);
}

void AttachedDeviceList_Unknown::readRecordingInformationFromDevices(bool& cancelRequested)
{
    (void)cancelRequested;
    for (auto& device : devices)
        device->getRecordingInfo().setup(device->getHeader());
}

}  // namespace kiv
