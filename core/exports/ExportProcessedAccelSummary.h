#pragma once
// One line per chunk: its time, kind, size, compression, orientation and AbsSumDiff figures.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportProcessedAccelSummary : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_PROCESSED_ACCEL_SUMMARY";

    explicit ExportProcessedAccelSummary(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // ExportDataMismatch for a header without a sample rate: no sample could be timed.
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;

    DateTime summaryStart;
    std::uint32_t summaryRate = 0;
};

}  // namespace kiv
