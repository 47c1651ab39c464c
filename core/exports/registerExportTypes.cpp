#include "core/exports/registerExportTypes.h"

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/UniqueCreator.h"
#include "core/exports/Export15sEpochs.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportBatteryProfiles_SF.h"
#include "core/exports/ExportCapacity_SF.h"
#include "core/exports/ExportCustomEpochs.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "core/exports/ExportDailyValidation_SF.h"
#include "core/exports/ExportEvents.h"
#include "core/exports/ExportEventsEx.h"
#include "core/exports/ExportEvents_ROQ8.h"
#include "core/exports/ExportKivRecordsFile.h"
#include "core/exports/ExportRiseSits.h"
#include "core/exports/ExportSedentaryBouts.h"
#include "core/exports/ExportSteppingBouts.h"
#include "core/exports/ExportTimeInBedPerDay_SF.h"
#include "core/exports/ExportUprightBouts.h"

namespace kiv {

namespace {

template <typename Export>
void registerExport()
{
    registerCreator(getExportRegistry(), Export::kKey, std::make_unique<UniqueCreator<Export, KivExport>>());
}

}  // namespace

// Exports are registered here, in their fixed order, as each one is built.
void registerExportTypes()
{
    registerExport<ExportRiseSits>();
    registerExport<ExportEvents>();
    registerExport<ExportEventsEx>();
    registerExport<ExportSteppingBouts>();
    registerExport<ExportUprightBouts>();
    registerExport<Export15sEpochs>();
    registerExport<ExportCustomEpochs>();
    registerExport<ExportDailySummaries_SF>();
    registerExport<ExportAverageSummaries_SF>();
    registerExport<ExportDailyValidation_SF>();
    registerExport<ExportCapacity_SF>();
    registerExport<ExportBatteryProfiles_SF>();
    registerExport<ExportEvents_ROQ8>();
    registerExport<ExportSedentaryBouts>();
    registerExport<ExportTimeInBedPerDay_SF>();
    registerExport<ExportKivRecordsFile>();
}

}  // namespace kiv
