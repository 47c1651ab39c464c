/*
 * Chooses a sample layout for each sector from the bit resolution in its recording's header, and
 * leaves setup and the appending itself to the base class.
 */
#include "connect/DataSources/RecordingInfo_Micro.h"

#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
constexpr int kTenBitResolution = 10;
}  // namespace

void RecordingInfo_Micro::setup(const DatxHeader& deviceHeader)
{
    setupGeneric(deviceHeader);
}

RecordingInfo::SectorSamples RecordingInfo_Micro::decodeSector(unsigned recording, Sector sector)
{
    static constexpr SampleLayout kTenBit{248, 4, 3};
    static constexpr SampleLayout kEightBit{252, 3, 2};
    // Any resolution other than 10 takes the 3-byte layout.
    const bool tenBit = getHeader(recording).bitResolution == kTenBitResolution;
    return appendSamples(recording, sector, tenBit ? kTenBit : kEightBit);
}

}  // namespace kiv
