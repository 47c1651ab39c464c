#pragma once
// The stored samples of a recording, runs skipped but counted in the sample index.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportRawData_Compressed : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_RAW_DATA_COMPRESSED";

    explicit ExportRawData_Compressed(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;
};

}  // namespace kiv
