/*
 * Declares a logger type that overrides only the download setup of AttachedDevice.
 */
#pragma once

#include "connect/DataSources/AttachedDevice.h"

namespace kiv {

class AttachedDevice_mK3 : public AttachedDevice {
public:
    bool setupForDownload(FT_HANDLE handle, unsigned recording) override;
};

}  // namespace kiv
