#pragma once
// Per counted recording day, the hours of sedentary bouts by bout length. A bout crossing
// midnight counts once, whole, on the day it starts.

#include <vector>

#include "core/exports/KivExportIndividual.h"
#include "core/exports/SedentaryBoutDayRow.h"

namespace kiv {

class ExportSedentaryBouts : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_SEDENTARY_BOUTS";

    explicit ExportSedentaryBouts(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<SedentaryBoutDayRow> rows;
};

}  // namespace kiv
