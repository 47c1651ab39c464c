#include "core/parse/DatxDataSection_ROQ8.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

bool DatxDataSection_ROQ8::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    return readSectionBytes(in, fileLength, rawData);
}

}  // namespace kiv
