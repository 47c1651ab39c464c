/*
 * Declares the MK4 list, which overrides both passes but keeps the base default of reading no
 * magnetometer offsets.
 */
#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

class AttachedDeviceList_MK4s : public AttachedDeviceList {
public:
    AttachedDeviceList_MK4s();
    std::unique_ptr<AttachedDevice> createDevice() override;
    void readRecordingInformationFromDevices(bool& cancelRequested) override;
    void readRecordingInformationFromDevicesSecondPass(bool& cancelRequested) override;
};

}  // namespace kiv
