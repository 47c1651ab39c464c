#pragma once

#include <cstdint>

#include "connect/DataSources/AttachedDevice.h"

namespace kiv {

class AttachedDevice_ROQ : public AttachedDevice {
public:
    // "k" + start and stop sector (two bytes each, least significant first): the logger
    // streams the recording at the download speed once DTR is lowered.
    static constexpr std::uint8_t kStreamSectors = 'k';
    static constexpr std::uint8_t kDownloadLatencyMs = 1;

    bool setupForDownload(FT_HANDLE handle, unsigned recording) override;
};

}  // namespace kiv
