#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// The ROQ loggers. The enumeration recognises none, so the list stays empty.
class AttachedDeviceList_ROQs : public AttachedDeviceList {
public:
    AttachedDeviceList_ROQs();
    std::unique_ptr<AttachedDevice> createDevice() override;
};

}  // namespace kiv
