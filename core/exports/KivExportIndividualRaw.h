#pragma once
// An export that streams its rows from the recording data straight into a per-recording CSV
// file; the file is made even when no row follows the titles.

#include "core/exports/KivExport.h"

namespace kiv {

class KivExportIndividualRaw : public KivExport {
public:
    using KivExport::KivExport;

    void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder, const DateTime& batchStart,
             const std::string& batchTag, const ExportParameters& parameters) override;
    // Everything that may fail before a file is opened.
    virtual void prepare(KivFileManager& manager, FileHandle handle) = 0;
    virtual void writeRawRows(std::ostream& out, KivFileManager& manager, FileHandle handle) = 0;
};

}  // namespace kiv
