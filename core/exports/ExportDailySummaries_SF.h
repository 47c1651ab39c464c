#pragma once
// One line per counted day of each analysed recording: the day's posture times, steps,
// transitions, activity score, sitting bouts and stepping bouts by duration and cadence.

#include <vector>

#include "core/exports/DailySummariesRow.h"
#include "core/exports/KivExportSingleFile.h"
#include "core/exports/RecordingIdentity.h"

namespace kiv {

class ExportDailySummaries_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_DAILY_SUMMARIES_SF";

    explicit ExportDailySummaries_SF(std::string key) : KivExportSingleFile(std::move(key), "DailySummaries") {}

    // The recording was analysed; shared with the average and time-in-bed exports.
    static bool summaryCanExport(KivFileManager& manager, FileHandle handle);

    bool canExport(KivFileManager& manager, FileHandle handle) override { return summaryCanExport(manager, handle); }
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    // A line holds one cell more than the title line: the date cell after the weekday has no
    // title of its own, so from "Valid Day" on each title stands one column before its value.
    // Files read by other programs depend on that layout.
    void writeRows(std::ostream& out) override;
    void setColumnTitles();

    std::vector<DailySummariesRow> rows;
    RecordingIdentity identity;
    bool lyingColumns = false;
    bool cyclingColumns = false;
    // The file manager keeps no device-event counts, so these columns stay out.
    bool deviceEventColumns = false;
};

}  // namespace kiv
