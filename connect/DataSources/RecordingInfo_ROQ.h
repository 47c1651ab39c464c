#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// ROQ sectors: 4-byte groups with marker runs, and a status record of their own layout.
class RecordingInfo_ROQ : public RecordingInfo {
public:
    // ROQ recording entries are not made here.
    void setup(const DatxHeader& deviceHeader) override;
    void decodeSector(unsigned recording, Sector sector) override;
    void addSectorRecord(unsigned recording, Sector sector) override;
};

}  // namespace kiv
