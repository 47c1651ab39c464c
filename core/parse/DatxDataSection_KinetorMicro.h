#pragma once
// Summary pages of KinetorMicro loggers (device code 82).
// For now the section keeps its bytes as read; the records are not decoded yet.

#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_KinetorMicro : public DatxDataSection {
public:
    DatxDataSection_KinetorMicro() : DatxDataSection(DATX_SECTION_KINETOR_MICRO) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
};

}  // namespace kiv
