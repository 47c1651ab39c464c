#include "core/parse/DatxDataSection_ROQ3S.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

bool DatxDataSection_ROQ3S::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    return readSectionBytes(in, fileLength, rawData);
}

}  // namespace kiv
