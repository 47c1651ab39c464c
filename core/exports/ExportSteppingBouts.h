#pragma once
// One line per range of the main list with the number of the upright bout it belongs to and
// that bout's length; stepping and cycling ranges with their steps and cadence.

#include <vector>

#include "core/exports/EventTiming.h"
#include "core/exports/KivExportIndividual.h"
#include "core/exports/SteppingBoutRow.h"

namespace kiv {

class ExportSteppingBouts : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_STEPPING_BOUTS";

    explicit ExportSteppingBouts(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<SteppingBoutRow> rows;
    EventTiming timing;
    std::uint32_t stepsPerEntry = 2;
    std::uint32_t boutCount = 0;
    bool boutPending = true;
};

}  // namespace kiv
