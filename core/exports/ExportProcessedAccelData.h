#pragma once
// Every triplet of every chunk as processing holds it, a compressed chunk's records as a sample and its run.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportProcessedAccelData : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_PROCESSED_ACCEL_DATA";

    explicit ExportProcessedAccelData(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;
};

}  // namespace kiv
