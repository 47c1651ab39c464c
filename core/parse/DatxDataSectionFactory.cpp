/*
 * Looks the device code up in the logger model table and builds the section that entry names, or a
 * fallback section.
 */
#include "core/parse/DatxDataSectionFactory.h"

#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/LoggerModels.h"

namespace kiv {

std::unique_ptr<DatxDataSection> createDataSection(int deviceCode)
{
    const LoggerModel* model = LoggerModels::find(deviceCode);
    if (model && model->makeSection)
        return model->makeSection();
    // Reached for a code without a table entry and for an entry without a maker.
    return std::make_unique<DatxDataSection_Accelerometer>();
}

}  // namespace kiv
