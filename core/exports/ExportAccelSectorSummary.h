#pragma once
// One line per stored sector: its time, start, stored and uncompressed sample counts and runs.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportAccelSectorSummary : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_RAW_SECTOR_SUMMARY";

    explicit ExportAccelSectorSummary(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // ExportDataMismatch for a header without a sample rate: no sample could be timed.
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;

    DateTime summaryStart;
    std::uint32_t summaryRate = 0;
};

}  // namespace kiv
