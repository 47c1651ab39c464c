#pragma once
// An export that writes one CSV file per recording, its rows built in memory first; a
// recording without rows gets no file.

#include "core/exports/KivExport.h"

namespace kiv {

class KivExportIndividual : public KivExport {
public:
    using KivExport::KivExport;

    void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder, const DateTime& batchStart,
             const std::string& batchTag, const ExportParameters& parameters) override;
    virtual void configure(const ExportParameters& parameters);
    virtual void generateRows(KivFileManager& manager, FileHandle handle) = 0;
    virtual void writeRows(std::ostream& out) = 0;
    // `recordingName`, `analysisCode` and `batchTag` in UTF-8.
    virtual void writeFile(const std::wstring& outputFolder, const std::string& recordingName,
                           const std::string& analysisCode, const std::string& batchTag);
    virtual bool hasRows() const = 0;

    // The event and 15-second epoch files keep "," and have no "sep=;" line.
    bool writesSeparatorLine = true;
};

}  // namespace kiv
