#pragma once
// Summary records of ROQ3S loggers (device code 41).
// For now the section keeps its bytes as read; the records are not decoded yet.

#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_ROQ3S : public DatxDataSection {
public:
    DatxDataSection_ROQ3S() : DatxDataSection(DATX_SECTION_ROQ3S) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
};

}  // namespace kiv
