#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// Micro sectors: 8-bit samples in 3-byte groups, 10-bit samples in 4-byte groups.
class RecordingInfo_Micro : public RecordingInfo {
public:
    void setup(const DatxHeader& deviceHeader) override;
    SectorSamples decodeSector(unsigned recording, Sector sector) override;
};

}  // namespace kiv
