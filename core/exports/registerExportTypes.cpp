/*
 * Puts a creator for each summary export into the export registry under the class's own key.
 * registerExportTypes makes one registerExport call per class, and the template builds the
 * creator.
 */
#include "core/exports/registerExportTypes.h"

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/UniqueCreator.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportBatteryProfiles_SF.h"
#include "core/exports/ExportCapacity_SF.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "core/exports/ExportDailyValidation_SF.h"
#include "core/exports/ExportTimeInBedPerDay_SF.h"

namespace kiv {

namespace {

template <typename Export>
void registerExport()
{
    // The key comes from the class itself, so an export needs a kKey to be registered here.
    registerCreator(getExportRegistry(), Export::kKey, std::make_unique<UniqueCreator<Export, KivExport>>());
}

}  // namespace

// Exports are registered here, in their fixed order, as each one is built.
void registerExportTypes()
{
    // exportTypeKeys lists the keys in the order of these calls, so the two must stay in step.
    registerExport<ExportDailySummaries_SF>();
    registerExport<ExportAverageSummaries_SF>();
    registerExport<ExportDailyValidation_SF>();
    registerExport<ExportCapacity_SF>();
    registerExport<ExportBatteryProfiles_SF>();
    registerExport<ExportTimeInBedPerDay_SF>();
}

}  // namespace kiv
