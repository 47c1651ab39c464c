#pragma once
// Base of the exports. An export is made by key from the export registry, run once for one
// recording of a batch and deleted; what it writes and when is its own business.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/exports/ExportParameter.h"
#include "core/parse/DateTime.h"

namespace kiv {

class KivFileManager;
using FileHandle = std::uint32_t;

class KivExport {
public:
    explicit KivExport(std::string key) : exportKey(std::move(key)) {}
    KivExport(const KivExport&) = delete;
    KivExport& operator=(const KivExport&) = delete;
    virtual ~KivExport() = default;

    // Called after the recording was parsed, validated and analysed. `outputFolder` is never
    // empty: the batch processor hands "." for the current folder.
    virtual void run(KivFileManager& manager, FileHandle handle, const std::wstring& outputFolder,
                     const DateTime& batchStart, const std::string& batchTag, const ExportParameters& parameters) = 0;
    virtual bool canExport(KivFileManager& manager, FileHandle handle) = 0;
    // "sep=;" and from then on ";" between fields.
    virtual void writeSeparatorLine(std::ostream& out);
    // The titles joined by the separator; nothing at all, not even a line end, without titles.
    virtual void writeColumnTitles(std::ostream& out);

    std::string exportKey;
    std::string separator = ",";
    std::string fileTag;
    std::vector<std::string> columnTitles;
};

}  // namespace kiv
