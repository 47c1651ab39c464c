#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// The mK3 loggers. The enumeration recognises none, so the list stays empty.
class AttachedDeviceList_mK3s : public AttachedDeviceList {
public:
    AttachedDeviceList_mK3s();
    std::unique_ptr<AttachedDevice> createDevice() override;
};

}  // namespace kiv
