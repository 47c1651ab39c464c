#pragma once
// Who a recording is, as the summary exports show it in their first columns.

#include <filesystem>
#include <string>

namespace kiv {

class DatxFileParser;

struct RecordingIdentity {
    // Folder relative to `rootFolder` (both resolved first; an empty root is the working
    // folder); throws the file-system error when that cannot be worked out.
    static RecordingIdentity of(const DatxFileParser& parser, const std::filesystem::path& rootFolder);

    std::string folder;
    std::string fileName;
    std::string serialNumber;
    std::string fileCode;
    std::string downloadIdentifier;
};

}  // namespace kiv
