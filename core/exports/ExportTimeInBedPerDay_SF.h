#pragma once
// One line per night of each analysed recording: the waking days before and after it, the
// validity of the day, and the user-defined (or adopted) time in bed, or "N/A" without one.

#include <vector>

#include "core/exports/KivExportSingleFile.h"
#include "core/exports/RecordingIdentity.h"
#include "core/exports/TimeInBedRow.h"

namespace kiv {

class ExportTimeInBedPerDay_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_TIME_IN_BED_PER_DAY_SF";

    explicit ExportTimeInBedPerDay_SF(std::string key) : KivExportSingleFile(std::move(key), "DailyTimeInBed") {}

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    void writeRows(std::ostream& out) override;
    void setColumnTitles();

    std::vector<TimeInBedRow> rows;
    RecordingIdentity identity;
};

}  // namespace kiv
