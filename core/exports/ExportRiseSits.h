#pragma once
// The rises and sits that "PA_RISE_SIT_TIME_V2" found, one line each with its clock time, kind,
// transition time and the window of values around it (the thigh's inclination at each sample),
// titled by their offset (T-2 ... T+2). Transitions of 0.1 s or less are left out. Every row holds
// the whole window, so that a value always stands under the title of its offset: a window cut
// short by the recording's start or end has empty cells where the recording has no samples.

#include <map>
#include <memory>
#include <vector>

#include "core/exports/KivExportIndividual.h"
#include "core/exports/RiseSitRow.h"

namespace kiv {

class TransitionV2;

class ExportRiseSits : public KivExportIndividual {
public:
    static constexpr const char* kKey = "EXPORT_RISE_SITS";

    explicit ExportRiseSits(std::string key);

    bool canExport(KivFileManager& manager, FileHandle handle) override;
    // KivAnalyser::PostAnalysisTypeNotFound without the post-analysis.
    void generateRows(KivFileManager& manager, FileHandle handle) override;
    // The rows of `transitions`, taken in their order, each with a window of `halfWindow` samples
    // either side of its transition sample. ExportDataMismatch for a transition whose values
    // reach beyond that window.
    void addRows(const std::map<std::uint32_t, std::unique_ptr<TransitionV2>>& transitions,
                 std::uint32_t halfWindow);
    void writeRows(std::ostream& out) override;
    bool hasRows() const override { return !rows.empty(); }
    // One window title for each value of the whole window.
    void writeFile(const std::wstring& outputFolder, const std::string& recordingName,
                   const std::string& analysisCode, const std::string& batchTag) override;

    std::vector<RiseSitRow> rows;
    // Values in each row's window.
    std::size_t windowLength = 0;
};

}  // namespace kiv
