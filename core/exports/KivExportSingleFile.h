#pragma once
// An export that gathers the rows of every recording of a batch into one CSV file, or, when the
// batch tag holds "PA", writes one file per recording.

#include <filesystem>

#include "core/exports/KivExport.h"

namespace kiv {

class KivExportSingleFile : public KivExport {
public:
    // `nameWord` names the file ("DailySummaries", "Capacity" ...).
    KivExportSingleFile(std::string key, std::string nameWord) : KivExport(std::move(key)), nameWord_(std::move(nameWord))
    {
    }

    void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder, const DateTime& batchStart,
             const std::string& batchTag, const ExportParameters& parameters) override;
    virtual std::filesystem::path buildOutputPath(const std::wstring& outputFolder, const std::string& batchTag,
                                                  const std::string& recordingName, const std::string& analysisCode,
                                                  const DateTime& batchStart) const;
    // `rootFolder` is what the recording's folder is shown relative to.
    virtual void accumulate(KivFileManager& manager, FileHandle handle, const std::wstring& rootFolder) = 0;
    virtual bool hasRows() const = 0;
    virtual void writeRows(std::ostream& out) = 0;

    // Appends to the batch's file (the separator line and titles only when the file is new) or,
    // in post-analysis mode, rewrites the recording's own file.
    void writeOutput(const std::wstring& outputFolder, const std::string& recordingName,
                     const std::string& analysisCode, const std::string& batchTag, const DateTime& batchStart);

private:
    std::string nameWord_;
};

}  // namespace kiv
