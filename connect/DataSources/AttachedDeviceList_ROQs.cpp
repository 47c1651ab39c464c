#include "connect/DataSources/AttachedDeviceList_ROQs.h"

#include "connect/DataSources/AttachedDevice_ROQ.h"
#include "connect/DataSources/RecordingInfo_ROQ.h"

namespace kiv {

AttachedDeviceList_ROQs::AttachedDeviceList_ROQs() : AttachedDeviceList(KIV_DEVICE_ROQ) {}

std::unique_ptr<AttachedDevice> AttachedDeviceList_ROQs::createDevice()
{
    static const FamilyHeader kFamily{4, 41, std::nullopt};
    return makeDevice<AttachedDevice_ROQ, RecordingInfo_ROQ>(kFamily);
}

}  // namespace kiv
