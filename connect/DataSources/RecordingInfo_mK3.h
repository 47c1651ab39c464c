#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// mK3 sectors: samples in 3-byte groups whatever the resolution.
class RecordingInfo_mK3 : public RecordingInfo {
public:
    void setup(const DatxHeader& deviceHeader) override;
    SectorSamples decodeSector(unsigned recording, Sector sector) override;
};

}  // namespace kiv
