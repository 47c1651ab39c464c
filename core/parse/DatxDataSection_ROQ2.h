#pragma once
// Data section of ROQ2 recordings (device code 2): one small activity code per epoch,
// stored as (code, count) byte pairs.

#include <vector>

#include "core/parse/DatxDataSection.h"
#include "core/parse/Roq2EpochRecord.h"

namespace kiv {

class DatxDataSection_ROQ2 : public DatxDataSection {
public:
    DatxDataSection_ROQ2() : DatxDataSection(DATX_SECTION_ROQ2) {}

    void reset() override;
    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;

    // Appends the epochs of the pairs in `bytes`; a trailing odd byte is not read.
    void appendPairs(const std::vector<std::uint8_t>& bytes);

    std::vector<Roq2EpochRecord> records;
};

}  // namespace kiv
