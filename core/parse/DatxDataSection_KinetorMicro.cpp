#include "core/parse/DatxDataSection_KinetorMicro.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

bool DatxDataSection_KinetorMicro::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    return readSectionBytes(in, fileLength, rawData);
}

}  // namespace kiv
