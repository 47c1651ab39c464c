#pragma once

#include "connect/DataSources/RecordingInfo.h"

namespace kiv {

// MK4Plus sectors: 10-bit samples in 4-byte groups (8-byte groups with magnetometer data
// where the firmware interleaves them), fewer sample bytes when the sector also carries magnetometer and
// barometer readings; the status record adds those and the temperature.
class RecordingInfo_MK4Plus : public RecordingInfo {
public:
    void setup(const DatxHeader& deviceHeader) override;
    SectorSamples decodeSector(unsigned recording, Sector sector) override;
    void addSectorRecord(unsigned recording, Sector sector) override;

protected:
    bool rateCountsTheSamples(unsigned recording) const override;
    std::uint32_t mostCountedPerSample(unsigned recording) const override;
    std::optional<int> ownSampleRate(unsigned recording) const override;
};

}  // namespace kiv
