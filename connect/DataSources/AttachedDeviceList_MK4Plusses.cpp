/*
 * Supplies the device and recording-information classes for MK4Plus ports and hands both
 * recording-information passes to the generic sequence of the base list.
 */
#include "connect/DataSources/AttachedDeviceList_MK4Plusses.h"

#include "connect/DataSources/AttachedDevice_MK4Plus.h"
#include "connect/DataSources/RecordingInfo_MK4Plus.h"

namespace kiv {

AttachedDeviceList_MK4Plusses::AttachedDeviceList_MK4Plusses() : AttachedDeviceList(KIV_DEVICE_MK4PLUS) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_MK4Plusses::createDevice()
{
    // The model table is consulted once, on the first call; later devices get the same header
    // values.
    static const FamilyHeader kFamily = familyHeader(KIV_DEVICE_MK4PLUS);
    return makeDevice<AttachedDevice_MK4Plus, RecordingInfo_MK4Plus>(kFamily);
}

void AttachedDeviceList_MK4Plusses::readRecordingInformationFromDevices(bool& cancelRequested)
{
    readRecordingInformationFirstPassGeneric(cancelRequested);
}

void AttachedDeviceList_MK4Plusses::readRecordingInformationFromDevicesSecondPass(bool& cancelRequested)
{
    readRecordingInformationSecondPassGeneric(cancelRequested);
}

}  // namespace kiv
