#pragma once
// Summary pages of KIV8 and LapTAC loggers (device codes 8 and 6).
// For now the section keeps its bytes as read; the records are not decoded yet.

#include "core/parse/DatxDataSection.h"

namespace kiv {

class DatxDataSection_KIV8 : public DatxDataSection {
public:
    DatxDataSection_KIV8() : DatxDataSection(DATX_SECTION_KIV8) {}

    bool read(std::istream& in, std::uint32_t fileLength, DatxHeader& header, DatxSensorData& sensorData) override;
};

}  // namespace kiv
