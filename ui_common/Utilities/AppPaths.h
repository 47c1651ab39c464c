#pragma once
// The application's folders, worked out once at start-up. Every folder is absolute and ends
// in exactly one "/", so a file name is simply appended.

#include <string>

namespace kiv {

struct AppPaths {
    std::string appName;
    std::string appDataFolder;
    // Shared by the family's tools for their logs: the data folder with the tool's name swapped out.
    std::string commonFolder;
    std::string documentsFolder;
    std::string logsFolder;
    std::string userLogsFolder;
    std::string errorLogsFolder;

    // The caller passes the platform's writable application-local data location and the user's
    // Documents location. Never throws: a folder that cannot be made keeps its path, and the
    // failure shows up where a file is written into it.
    void setUpAppPaths(const std::string& appName, const std::string& appLocalDataLocation,
                       const std::string& documentsLocation);
};

}  // namespace kiv
