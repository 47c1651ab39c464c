#include "core/exports/registerExportTypes.h"

#include <memory>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/UniqueCreator.h"
#include "core/exports/Export15sEpochs.h"
#include "core/exports/ExportAccelSectorData.h"
#include "core/exports/ExportAccelSectorSummary.h"
#include "core/exports/ExportAverageSummaries_SF.h"
#include "core/exports/ExportBattery.h"
#include "core/exports/ExportBatteryProfiles_SF.h"
#include "core/exports/ExportCapacity_SF.h"
#include "core/exports/ExportCustomEpochs.h"
#include "core/exports/ExportDailySummaries_SF.h"
#include "core/exports/ExportDailyValidation_SF.h"
#include "core/exports/ExportEvents.h"
#include "core/exports/ExportEventsEx.h"
#include "core/exports/ExportEvents_ROQ8.h"
#include "core/exports/ExportFullUncompressedData.h"
#include "core/exports/ExportInclinationAM.h"
#include "core/exports/ExportKivRecordsFile.h"
#include "core/exports/ExportMagBar.h"
#include "core/exports/ExportProcessedAccelData.h"
#include "core/exports/ExportProcessedAccelSummary.h"
#include "core/exports/ExportRawData_Compressed.h"
#include "core/exports/ExportRawData_ROQ8.h"
#include "core/exports/ExportRawData_Uncompressed.h"
#include "core/exports/ExportRiseSits.h"
#include "core/exports/ExportSedentaryBouts.h"
#include "core/exports/ExportSteppingBouts.h"
#include "core/exports/ExportTemperature.h"
#include "core/exports/ExportTimeInBedPerDay_SF.h"
#include "core/exports/ExportUprightBouts.h"

namespace kiv {

namespace {

struct ExportType {
    const char* key;
    std::unique_ptr<UniqueCreatorBase<KivExport>> (*makeCreator)();
};

template <typename Export>
ExportType exportType()
{
    return {Export::kKey, []() -> std::unique_ptr<UniqueCreatorBase<KivExport>> {
                return std::make_unique<UniqueCreator<Export, KivExport>>();
            }};
}

// The order in which the kinds are offered.
const std::vector<ExportType>& exportTypes()
{
    static const std::vector<ExportType> types = {
        exportType<ExportRiseSits>(),
        exportType<ExportEvents>(),
        exportType<ExportEventsEx>(),
        exportType<ExportSteppingBouts>(),
        exportType<ExportUprightBouts>(),
        exportType<Export15sEpochs>(),
        exportType<ExportCustomEpochs>(),
        exportType<ExportDailySummaries_SF>(),
        exportType<ExportAverageSummaries_SF>(),
        exportType<ExportDailyValidation_SF>(),
        exportType<ExportCapacity_SF>(),
        exportType<ExportBatteryProfiles_SF>(),
        exportType<ExportFullUncompressedData>(),
        exportType<ExportBattery>(),
        exportType<ExportTemperature>(),
        exportType<ExportMagBar>(),
        exportType<ExportInclinationAM>(),
        exportType<ExportAccelSectorData>(),
        exportType<ExportAccelSectorSummary>(),
        exportType<ExportProcessedAccelData>(),
        exportType<ExportProcessedAccelSummary>(),
        exportType<ExportRawData_Uncompressed>(),
        exportType<ExportRawData_Compressed>(),
        exportType<ExportRawData_ROQ8>(),
        exportType<ExportEvents_ROQ8>(),
        exportType<ExportSedentaryBouts>(),
        exportType<ExportTimeInBedPerDay_SF>(),
        exportType<ExportKivRecordsFile>(),
    };
    return types;
}

}  // namespace

void registerExportTypes()
{
    for (const ExportType& type : exportTypes())
        registerCreator(getExportRegistry(), type.key, type.makeCreator());
}

std::vector<std::string> exportTypeKeys()
{
    std::vector<std::string> keys;
    for (const ExportType& type : exportTypes())
        keys.emplace_back(type.key);
    return keys;
}

}  // namespace kiv
