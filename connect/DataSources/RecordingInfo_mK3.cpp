/*
 * Decodes each sector with one fixed layout, without consulting the recording's header; the base
 * class sets up and appends.
 */
#include "connect/DataSources/RecordingInfo_mK3.h"

namespace kiv {

void RecordingInfo_mK3::setup(const DatxHeader& deviceHeader)
{
    setupGeneric(deviceHeader);
}

RecordingInfo::SectorSamples RecordingInfo_mK3::decodeSector(unsigned recording, Sector sector)
{
    static constexpr SampleLayout kLayout{252, 3, 2};
    return appendSamples(recording, sector, kLayout);
}

}  // namespace kiv
