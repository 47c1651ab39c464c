#include "connect/DataSources/AttachedDeviceList_mK3s.h"

#include "connect/DataSources/AttachedDevice_mK3.h"
#include "connect/DataSources/RecordingInfo_mK3.h"

namespace kiv {

AttachedDeviceList_mK3s::AttachedDeviceList_mK3s() : AttachedDeviceList(KIV_DEVICE_MK3) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_mK3s::createDevice()
{
    static const FamilyHeader kFamily{3, 12, 252};
    return makeDevice<AttachedDevice_mK3, RecordingInfo_mK3>(kFamily);
}

}  // namespace kiv
