#pragma once
// Every sample of a recording, the stored runs expanded into repeats of the sample before them.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportRawData_Uncompressed : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_RAW_DATA_UNCOMPRESSED";

    explicit ExportRawData_Uncompressed(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;
};

}  // namespace kiv
