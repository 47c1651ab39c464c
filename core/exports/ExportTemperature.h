#pragma once
// The temperature of every sensor record of a recording, on the loggers whose firmware stores one.

#include <vector>

#include "core/exports/TemperatureRow.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class ExportTemperature : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_TEMPERATURE";

    explicit ExportTemperature(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // No rows when the records carry no temperature; ExportDataMismatch when only some do.
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<TemperatureRow> rows;
};

}  // namespace kiv
