#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// LapTAC sectors are summary records kept whole; the file is named by download time.
class RecordingInfo_LapTAC : public RecordingInfo {
public:
    void setup(const DatxHeader& deviceHeader) override;
    SectorSamples decodeSector(unsigned recording, Sector sector) override;
    std::string makeFileName(const DatxHeader& header) const override;

protected:
    // Summary records, no samples: the counter bytes hold a page number.
    std::optional<FlashRate> flashRate() const override;
    // Its list asks every due logger for its pages together, from the first to the last page
    // it tells.
    bool readsPastTheStop() const override { return false; }
};

}  // namespace kiv
