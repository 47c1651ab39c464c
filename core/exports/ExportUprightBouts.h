#pragma once
// One line per upright bout with its standing and stepping totals, and one per range outside
// any bout.

#include <vector>

#include "core/exports/EventTiming.h"
#include "core/exports/KivExportIndividual.h"
#include "core/exports/UprightBoutRow.h"

namespace kiv {

class ExportUprightBouts : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_UPRIGHT_BOUTS";

    explicit ExportUprightBouts(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<UprightBoutRow> rows;
    EventTiming timing;
    std::uint32_t stepsPerEntry = 2;
    std::uint32_t boutCount = 0;
};

}  // namespace kiv
