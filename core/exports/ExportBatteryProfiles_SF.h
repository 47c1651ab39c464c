#pragma once
// The battery value of every recording of a batch at four-hourly marks, with the serial.

#include <vector>

#include "core/exports/BatteryProfileRow.h"
#include "core/exports/KivExportSingleFile.h"

namespace kiv {

class ExportBatteryProfiles_SF : public KivExportSingleFile {
public:
    static constexpr const char* kKey = "EXPORT_BATTERY_PROFILES_SF";

    explicit ExportBatteryProfiles_SF(std::string key);

    // The recording has at least one sensor record.
    bool canExport(KivFileManager& manager, FileHandle handle) override;
    void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) override;
    bool hasRows() const override { return !rows.empty(); }
    void writeRows(std::ostream& out) override;

    std::vector<BatteryProfileRow> rows;
};

}  // namespace kiv
