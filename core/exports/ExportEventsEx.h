#pragma once
// The events with their clock time, whether they fall outside the user-defined time in bed,
// and the seconds spent in each posture.

#include <vector>

#include "core/exports/EventTiming.h"
#include "core/exports/ExtendedEventRow.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class ExportEventsEx : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_EVENTS_EX";

    explicit ExportEventsEx(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<ExtendedEventRow> rows;
    EventTiming timing;
    bool isWaking = true;
};

}  // namespace kiv
