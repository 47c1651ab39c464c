#include "core/exports/RecordingIdentity.h"

#include "core/parse/DatxFileParser.h"

namespace kiv {

RecordingIdentity RecordingIdentity::of(const DatxFileParser& parser, const std::filesystem::path& rootFolder)
{
    // The parser's folder keeps its trailing separator, which would show as an empty last step.
    const std::filesystem::path folder = std::filesystem::path(parser.getFolder()).lexically_normal();
    RecordingIdentity identity;
    // The file manager's root stays empty unless a caller sets one; resolved, that is the
    // working folder.
    const std::filesystem::path base = rootFolder.empty() ? std::filesystem::current_path() : rootFolder;
    identity.folder = std::filesystem::relative(folder.has_filename() ? folder : folder.parent_path(), base).string();
    identity.fileName = parser.getName() + parser.getExtension();
    const DatxHeader& header = parser.getHeader();
    identity.serialNumber = header.getSerialNumberString();
    identity.fileCode = header.fileCode;
    identity.downloadIdentifier = header.auxText3;
    return identity;
}

}  // namespace kiv
