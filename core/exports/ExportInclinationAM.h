#pragma once
// A recording cut into 15-second epochs hour by hour along its calendar days: per epoch the
// dice face of the mean sample, mean pitch and roll in degrees, the mean sample and its
// acceleration volume.

#include <vector>

#include "core/exports/InclinationRow.h"
#include "core/exports/KivExportIndividual.h"

namespace kiv {

class ExportInclinationAM : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_INCLINATION_AM";

    explicit ExportInclinationAM(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // SampleRange::InvalidSampleNumber for an hour of the recording days that lies past the
    // samples.
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }

    std::vector<InclinationRow> rows;
};

}  // namespace kiv
