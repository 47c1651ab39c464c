#pragma once
// Event records of ROQ8 loggers (device code 81).
// For now the section keeps its bytes as read; the records are not decoded yet.

#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_ROQ8 : public DatxDataSection {
public:
    DatxDataSection_ROQ8() : DatxDataSection(DATX_SECTION_ROQ8) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
};

}  // namespace kiv
