#pragma once
// The battery reading of every sensor record of a recording, stored and in volts.

#include <vector>

#include "core/exports/BatteryRow.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class ExportBattery : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_BATTERY";

    explicit ExportBattery(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // ExportDataMismatch when a column read is shorter than the records.
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<BatteryRow> rows;
};

}  // namespace kiv
