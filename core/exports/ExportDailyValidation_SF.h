#pragma once
// One line per counted day of each accelerometer recording with what validation found in it:
// validity, inverted wear, dominant faces, alignment, still and error times and the per-face
// stepping and activity figures. Nothing is recomputed.

#include <vector>

#include "core/exports/DailyValidationRow.h"
#include "core/exports/KivExportSingleFile.h"
#include "core/exports/RecordingIdentity.h"

namespace kiv {

class ExportDailyValidation_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_DAILY_VALIDATION_SF";

    explicit ExportDailyValidation_SF(std::string key) : KivExportSingleFile(std::move(key), "DailyValidation") {}

    // Any accelerometer recording, analysed or not.
    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    // As in the daily summaries, the date cell after the weekday has no title, so from "Valid"
    // on each title stands one column before its value.
    void writeRows(std::ostream& out) override;
    void setColumnTitles();

    std::vector<DailyValidationRow> rows;
    RecordingIdentity identity;
};

}  // namespace kiv
