#pragma once
// Summary records of ROQ2 loggers (device code 2).
// For now the section keeps its bytes as read; the records are not decoded yet.

#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_ROQ2 : public DatxDataSection {
public:
    DatxDataSection_ROQ2() : DatxDataSection(DATX_SECTION_ROQ2) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
};

}  // namespace kiv
