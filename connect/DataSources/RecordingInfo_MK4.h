#pragma once

#include "connect/DataSources/RecordingInfo_Micro.h"

namespace kiv {

// MK4 sectors are laid out like the Micro's; newer firmware adds a temperature reading.
class RecordingInfo_MK4 : public RecordingInfo_Micro {
public:
    void addSectorRecord(unsigned recording, Sector sector) override;
};

}  // namespace kiv
