/*
 * Creates Micro devices with their matching recording information and forwards both
 * recording-information passes to the generic sequence in the base list.
 */
#include "connect/DataSources/AttachedDeviceList_Micros.h"

#include "connect/DataSources/AttachedDevice_Micro.h"
#include "connect/DataSources/RecordingInfo_Micro.h"

namespace kiv {

AttachedDeviceList_Micros::AttachedDeviceList_Micros() : AttachedDeviceList(KIV_DEVICE_MICRO) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_Micros::createDevice()
{
    // One lookup serves all devices of the family, as the static is initialised on the first call
    // only.
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_MICRO);
    return makeDevice<AttachedDevice_Micro, RecordingInfo_Micro>(kFamily);
}

void AttachedDeviceList_Micros::readRecordingInformationFromDevices(bool& cancelRequested)
{
    readRecordingInformationFirstPassGeneric(cancelRequested);
}

void AttachedDeviceList_Micros::readRecordingInformationFromDevicesSecondPass(bool& cancelRequested)
{
    readRecordingInformationSecondPassGeneric(cancelRequested);
}

}  // namespace kiv
