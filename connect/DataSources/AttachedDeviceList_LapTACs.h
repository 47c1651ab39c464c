#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// The LapTAC loggers. The enumeration recognises none, so the list stays empty.
class AttachedDeviceList_LapTACs : public AttachedDeviceList {
public:
    AttachedDeviceList_LapTACs();
    std::unique_ptr<AttachedDevice> createDevice() override;
};

}  // namespace kiv
