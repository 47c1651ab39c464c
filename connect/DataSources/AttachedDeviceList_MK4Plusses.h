/*
 * Sets the MK4Plus list apart from the other generic families by having the shared
 * recording-information sequence read the magnetometer offsets too.
 */
#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

class AttachedDeviceList_MK4Plusses : public AttachedDeviceList {
public:
    AttachedDeviceList_MK4Plusses();
    std::unique_ptr<AttachedDevice> createDevice() override;
    void readRecordingInformationFromDevices(bool& cancelRequested) override;
    void readRecordingInformationFromDevicesSecondPass(bool& cancelRequested) override;

protected:
    bool readsMagOffsets() const override { return true; }
};

}  // namespace kiv
