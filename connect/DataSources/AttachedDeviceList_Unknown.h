#pragma once

#include "connect/DataSources/AttachedDeviceList.h"

namespace kiv {

// Ports whose EEPROM identity names no known family: counted, never visited.
class AttachedDeviceList_Unknown : public AttachedDeviceList {
public:
    AttachedDeviceList_Unknown();
    std::unique_ptr<AttachedDevice> createDevice() override;
    // Only prepares the recording entries: these loggers understand none of the commands.
    void readRecordingInformationFromDevices(bool& cancelRequested) override;
};

}  // namespace kiv
