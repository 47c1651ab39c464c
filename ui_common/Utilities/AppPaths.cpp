/*
 * Derives the application's folders from two base locations and creates each one as soon as its
 * path is known. The order matters: the log folders are built from commonFolder and
 * documentsFolder, which must be set first. Creation errors are dropped, so the paths are filled
 * in whether or not the folders exist.
 */
#include "ui_common/Utilities/AppPaths.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace kiv {

namespace {
namespace fs = std::filesystem;

constexpr const char* kCommonName = "KIVcommon";
constexpr const char* kConnectToolName = "KIVconnect";
constexpr const char* kDocumentsSubfolder = "/KIV/";
constexpr const char* kLogsSubfolder = "/logs/";
constexpr const char* kUserLogsSubfolder = "/userlogs/";
constexpr const char* kErrorLogsSubfolder = "/errorlogs/";
constexpr std::array kFirmwareSubfolders = {"/firmware/15", "/firmware/16", "/firmware/17",
                                            "/firmware/18"};

// Absolute and normalised (no ".", "..", doubled or trailing separators), then one "/".
std::string absoluteFolder(const std::string& location)
{
    std::error_code error;
    // An empty location means the current directory. The error_code overload reports failure
    // through error instead of throwing.
    fs::path path = fs::absolute(location.empty() ? fs::path(".") : fs::path(location), error);
    if (error)
        path = fs::path(location);
    std::string text = path.lexically_normal().generic_string();
    // Stops at one character so that the root "/" survives. "/a/./b//" normalises to "/a/b/", is
    // trimmed to "/a/b" and gets its single "/" back below.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (from.empty())
        return text;
    // The search resumes after the inserted text. Replacing "KIV" with "KIVcommon" would otherwise
    // find the new "KIV" again and loop forever.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

bool isDirectory(const std::string& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error);
}

// Failures are passed over on purpose: set-up goes on with the next folder.
void ensureFolderExists(const std::string& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
}
}  // namespace

void AppPaths::setUpAppPaths(const std::string& name, const std::string& appLocalDataLocation,
                             const std::string& documentsLocation)
{
    appName = name;

    appDataFolder = absoluteFolder(appLocalDataLocation);
    ensureFolderExists(appDataFolder);

    // ensureFolderExists returns nothing, so the folder itself is checked before the firmware
    // subfolders are added to it.
    if (isDirectory(appDataFolder) && appName == kConnectToolName) {
        for (const char* firmware : kFirmwareSubfolders)
            ensureFolderExists(appDataFolder + firmware);
    }

    // Every occurrence of the name in the path is replaced, so ".../KIVconnect" becomes
    // ".../KIVcommon/". If the name does not occur in the location, commonFolder equals
    // appDataFolder.
    commonFolder = absoluteFolder(replaceAll(appLocalDataLocation, appName, kCommonName));
    ensureFolderExists(commonFolder);

    documentsFolder = absoluteFolder(documentsLocation + kDocumentsSubfolder);
    ensureFolderExists(documentsFolder);

    // Both parts bring a "/", and absoluteFolder reduces the resulting "//" to one.
    logsFolder = absoluteFolder(commonFolder + kLogsSubfolder);
    ensureFolderExists(logsFolder);

    userLogsFolder = absoluteFolder(documentsFolder + kUserLogsSubfolder);
    ensureFolderExists(userLogsFolder);

    errorLogsFolder = absoluteFolder(commonFolder + kErrorLogsSubfolder);
    ensureFolderExists(errorLogsFolder);
}

}  // namespace kiv
