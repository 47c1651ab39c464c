#pragma once
// The events of a recording whose logger stored event records instead of raw samples. Cycling
// and travelling have codes of their own here: "5" and "6".

#include <vector>

#include "core/exports/EventTiming.h"
#include "core/exports/KivExportIndividual.h"
#include "core/exports/Roq8EventRow.h"

namespace kiv {

class ExportEvents_ROQ8 : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_EVENTS_ROQ8";

    explicit ExportEvents_ROQ8(std::string key);

    static const char* roq8EventCodeText(std::int32_t rangeType);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<Roq8EventRow> rows;
    EventTiming timing;
};

}  // namespace kiv
