#pragma once
// One line per event of the analysis: every range of the main list, except that stepping and
// cycling ranges give one line per stride. Comma-separated, without a "sep=;" line.

#include <vector>

#include "core/exports/EventRow.h"
#include "core/exports/EventTiming.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class DatxFileParser;
class KivAnalyser;
class KivRangeData;

class ExportEvents : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_EVENTS";

    explicit ExportEvents(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<EventRow> rows;
    EventTiming timing;
    bool isKiv8Section = false;

private:
    void buildTitles(const DatxFileParser& parser, const KivAnalyser& analyser);
    void addEventListRows(const KivAnalyser& analyser, const KivRangeData& range, std::int32_t count);
};

}  // namespace kiv
