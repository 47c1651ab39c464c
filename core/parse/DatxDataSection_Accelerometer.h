#pragma once
// Accelerometer samples of the motiKIV loggers (every device code without a section of its
// own). For now the section keeps its bytes as read; the samples are not decoded yet.

#include "core/parse/DatxDataSection.h"

#include <cstdint>

namespace kiv {

class DatxDataSection_Accelerometer : public DatxDataSection {
public:
    DatxDataSection_Accelerometer() : DatxDataSection(DATX_SECTION_ACCELEROMETER) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // Stand-ins for the decoded samples: the file parser derives a missing stop time from
    // chunkList.totalSamples and hands over the sectors read from a ".cwa" file.
    struct PendingChunkList {
        std::uint32_t totalSamples = 0;
    };
    PendingChunkList chunkList;
    template <class SectorList>
    void adoptSectorList(const SectorList&)
    {
    }
};

}  // namespace kiv
