#pragma once
// Every stored triplet of every sector, run markers as they are, for inspecting what a logger wrote.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportAccelSectorData : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_RAW_SECTOR_DATA";

    explicit ExportAccelSectorData(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;
};

}  // namespace kiv
