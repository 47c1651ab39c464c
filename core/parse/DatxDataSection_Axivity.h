#pragma once
// Data blocks of an Axivity ".cwa" file. For now the section keeps its bytes as read; the
// samples are not decoded yet.

#include "core/parse/DatxDataSection.h"

#include <cstdint>
#include <vector>

namespace kiv {

class DatxDataSection_Axivity : public DatxDataSection {
public:
    static constexpr std::size_t kHeaderBlockLength = 1024;

    DatxDataSection_Axivity() : DatxDataSection(DATX_SECTION_AXIVITY) {}

    // Checks the ".cwa" header block (at least 1024 bytes) into `header`; returns 2, 5 (no
    // ".cwa" signature) or 7 (unknown format).
    static int decodeHeaderBlock(const std::vector<std::uint8_t>& block, DatxHeader& header);

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // Stand-in for the decoded recording, which the accelerometer section adopts.
    struct PendingSectorList {
    };
    PendingSectorList sectorList;
};

}  // namespace kiv
