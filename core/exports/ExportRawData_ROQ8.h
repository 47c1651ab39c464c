#pragma once
// The event records of a ROQ8 recording, one line each, stamped by the running sum of their durations.

#include "core/exports/KivExportIndividualRaw.h"

namespace kiv {

class ExportRawData_ROQ8 : public KivExportIndividualRaw {
public:
    static constexpr const char* kKey = "EXPORT_ROQ8_DATA";

    explicit ExportRawData_ROQ8(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void prepare(KivFileManager& manager, FileHandle handle) override;
    void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) override;
};

}  // namespace kiv
