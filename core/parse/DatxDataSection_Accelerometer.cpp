#include "core/parse/DatxDataSection_Accelerometer.h"

#include "core/parse/SectionBytes.h"

namespace kiv {

bool DatxDataSection_Accelerometer::read(std::istream& in, std::uint32_t fileLength, DatxHeader&, DatxSensorData&)
{
    return readSectionBytes(in, fileLength, rawData);
}

}  // namespace kiv
