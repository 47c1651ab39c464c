#pragma once
// One line per analysed recording: its valid days split into week and weekend days, and the
// mean over the valid days of the figures of the daily summaries.

#include <vector>

#include "core/exports/AverageSummariesRow.h"
#include "core/exports/KivExportSingleFile.h"

namespace kiv {

class ExportAverageSummaries_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_AVERAGE_SUMMARIES_SF";

    explicit ExportAverageSummaries_SF(std::string key) : KivExportSingleFile(std::move(key), "AverageValidDaySummaries")
    {
    }

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    // Each run adds one recording; anything else writes nothing.
    void writeRows(std::ostream& out) override;
    void setColumnTitles();

    std::vector<AverageSummariesRow> rows;
    bool lyingColumns = false;
    bool cyclingColumns = false;
    bool deviceEventColumns = false;
};

}  // namespace kiv
