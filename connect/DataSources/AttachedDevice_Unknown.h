#pragma once

#include "connect/DataSources/AttachedDevice.h"

namespace kiv {

// A port whose EEPROM identity names no known logger family. It is counted among the
// devices held but never visited by the stages.
class AttachedDevice_Unknown : public AttachedDevice {
public:
    bool setupForDownload(FT_HANDLE handle, unsigned recording) override;
};

}  // namespace kiv
