#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// LapTAC sectors are summary records kept whole; the file is named by download time.
class RecordingInfo_LapTAC : public RecordingInfo {
public:
    void setup(const DatxHeader& deviceHeader) override;
    void decodeSector(unsigned recording, Sector sector) override;
    std::string makeFileName(const DatxHeader& header) const override;

protected:
    // Summary records, no samples: the counter bytes hold a page number.
    std::optional<std::uint64_t> flashesAtMost(std::uint64_t samples) const override;
};

}  // namespace kiv
