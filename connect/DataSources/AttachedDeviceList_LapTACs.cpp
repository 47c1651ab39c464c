#include "connect/DataSources/AttachedDeviceList_LapTACs.h"

#include "connect/DataSources/AttachedDevice_LapTAC.h"
#include "connect/DataSources/RecordingInfo_LapTAC.h"

namespace kiv {

AttachedDeviceList_LapTACs::AttachedDeviceList_LapTACs() : AttachedDeviceList(KIV_DEVICE_LAPTAC) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_LapTACs::createDevice()
{
    static const FamilyHeader kFamily{6, 6, std::nullopt};
    return makeDevice<AttachedDevice_LapTAC, RecordingInfo_LapTAC>(kFamily);
}

}  // namespace kiv
