#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// The mK3 loggers. The enumeration recognises none, so the list stays empty. They read their
// recording information in stage 4 alone, with time-outs marked, and have no stage 8.
class AttachedDeviceList_mK3s : public AttachedDeviceList {
public:
    AttachedDeviceList_mK3s();
    std::unique_ptr<AttachedDevice> createDevice() override;
    void readRecordingInformationFromDevices(bool& cancelRequested) override;

    void readRecordingInformationFromDevicesFirstPass(bool& cancelRequested);
    // A memory that waits for a programmed start still ahead is not empty here: it is marked
    // and downloaded as the logger reports it.
    void updateMemoryEmptyFlags();
};

}  // namespace kiv
