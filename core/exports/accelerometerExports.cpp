/*
 * Returns the parser's data section as the accelerometer type by an unchecked cast, valid only for
 * accelerometer recordings.
 */
#include "core/exports/accelerometerExports.h"

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

const DatxDataSection_Accelerometer& accelerometerSection(const DatxFileParser& parser)
{
    return static_cast<const DatxDataSection_Accelerometer&>(parser.getDataSection());
}

}  // namespace kiv
