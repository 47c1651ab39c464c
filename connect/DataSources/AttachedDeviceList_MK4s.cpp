/*
 * Pairs MK4 ports with their device and recording-information classes and leaves both
 * recording-information passes to the base list's generic sequence.
 */
#include "connect/DataSources/AttachedDeviceList_MK4s.h"

#include "connect/DataSources/AttachedDevice_MK4.h"
#include "connect/DataSources/RecordingInfo_MK4.h"

namespace kiv {

AttachedDeviceList_MK4s::AttachedDeviceList_MK4s() : AttachedDeviceList(KIV_DEVICE_MK4) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_MK4s::createDevice()
{
    // Kept after the first call, so each further device reuses the same header values.
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_MK4);
    return makeDevice<AttachedDevice_MK4, RecordingInfo_MK4>(kFamily);
}

void AttachedDeviceList_MK4s::readRecordingInformationFromDevices(bool& cancelRequested)
{
    readRecordingInformationFirstPassGeneric(cancelRequested);
}

void AttachedDeviceList_MK4s::readRecordingInformationFromDevicesSecondPass(bool& cancelRequested)
{
    readRecordingInformationSecondPassGeneric(cancelRequested);
}

}  // namespace kiv
