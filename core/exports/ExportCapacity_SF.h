#pragma once
// One line per recording analysed with the rise and sit post-analysis: its identity and the
// rise and sit counts with the quartiles of their transition times (Quartiles.h says how they are
// taken). It counts the rises and sits that the recording's rise and sit file writes.

#include <vector>

#include "core/exports/CapacityRow.h"
#include "core/exports/KivExportSingleFile.h"

namespace kiv {

class ExportCapacity_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_CAPACITY_SF";
    static constexpr const char* kRiseSitPostAnalysis = "PA_RISE_SIT_TIME_V2";

    explicit ExportCapacity_SF(std::string key);

    // A three-axis accelerometer recording with the rise and sit post-analysis.
    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    // Each run adds one recording; anything else writes nothing.
    void writeRows(std::ostream& out) override;

    std::vector<CapacityRow> rows;
};

}  // namespace kiv
