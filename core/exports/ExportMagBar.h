#pragma once
// The magnetometer and barometer values of every sensor record of a recording.

#include <vector>

#include "core/exports/MagBarRow.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class ExportMagBar : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_MAG_BAR";

    explicit ExportMagBar(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // No rows when the records carry no magnetometer or barometer values; ExportDataMismatch
    // when a column holds some but not one per record.
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<MagBarRow> rows;
};

}  // namespace kiv
