#include "core/exports/accelerometerExports.h"

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

bool hasThreeAxisAccelerometer(const DatxFileParser& parser)
{
    const DatxDataSection& section = parser.getDataSection();
    return section.kind == DATX_SECTION_ACCELEROMETER &&
           static_cast<const DatxDataSection_Accelerometer&>(section).settings.axes == 3;
}

const DatxDataSection_Accelerometer& accelerometerSection(const DatxFileParser& parser)
{
    return static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
}

}  // namespace kiv
