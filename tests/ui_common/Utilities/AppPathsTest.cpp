/*
 * Runs AppPaths::setUpAppPaths on locations inside throw-away folders and checks two results: the
 * path strings left in its fields, and the folders that then exist on disk. Each test builds its
 * own TempFolder, so none depends on another having run. Where many inputs are of interest, a
 * table of rows goes through one loop with a fresh AppPaths per row. Failure is provoked with a
 * plain file standing where a folder is needed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/support/TempFolder.h"
#include "ui_common/Utilities/AppPaths.h"

using kiv::AppPaths;
using kiv::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// The fixed order lets two AppPaths be compared in one go. The firmware folders are not among
// these six and are checked on their own.
std::vector<std::string> folders(const AppPaths& paths)
{
    return {paths.appDataFolder, paths.commonFolder,   paths.documentsFolder, paths.logsFolder,
            paths.userLogsFolder, paths.errorLogsFolder};
}

// Everything below `root` with its kind and modification time.
std::map<std::string, fs::file_time_type> snapshot(const fs::path& root)
{
    // A sorted map, because a directory is walked in no promised order and two snapshots must
    // still compare equal.
    std::map<std::string, fs::file_time_type> entries;
    // The slash added to a folder's key makes a file that was replaced by a folder of the same
    // name show up as a difference.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries[entry.path().string() + (entry.is_directory() ? "/" : "")] = entry.last_write_time();
    return entries;
}

}  // namespace

TEST(AppPaths, FoldersAreAbsoluteEndInOneSlashAndExist)
{
    TempFolder temp;
    const std::string r = temp.str();
    // The two locations are what goes in; the last three strings are the exact fields expected
    // back.
    struct Case {
        const char* what;
        std::string dataLocation;
        std::string documentsLocation;
        std::string appData;
        std::string common;
        std::string documents;
    };
    // The common folder is the data folder with every exact occurrence of the application name
    // replaced, not just the last: /KIVtransfer/Org/KIVtransfer gives /KIVcommon/Org/KIVcommon. As
    // the match is on case, /kivtransfer/KIVTRANSFER stays. The temporary root must therefore not
    // contain the name itself.
    const std::vector<Case> cases = {
        {"the platform's usual places", r + "/KIV Technologies Ltd/KIVtransfer", r + "/Documents",
         r + "/KIV Technologies Ltd/KIVtransfer/", r + "/KIV Technologies Ltd/KIVcommon/", r + "/Documents/KIV/"},
        {"trailing and doubled separators", r + "//Org//KIVtransfer//", r + "/Docs/",
         r + "/Org/KIVtransfer/", r + "/Org/KIVcommon/", r + "/Docs/KIV/"},
        {"dot and dot-dot parts", r + "/Org/./x/../KIVtransfer/.", r + "/Docs/./a/..",
         r + "/Org/KIVtransfer/", r + "/Org/KIVcommon/", r + "/Docs/KIV/"},
        {"the name twice", r + "/KIVtransfer/Org/KIVtransfer", r + "/Docs",
         r + "/KIVtransfer/Org/KIVtransfer/", r + "/KIVcommon/Org/KIVcommon/", r + "/Docs/KIV/"},
        {"another case is left alone", r + "/kivtransfer/KIVTRANSFER/KIVtransfer", r + "/Docs",
         r + "/kivtransfer/KIVTRANSFER/KIVtransfer/", r + "/kivtransfer/KIVTRANSFER/KIVcommon/", r + "/Docs/KIV/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppPaths paths;
        paths.setUpAppPaths("KIVtransfer", c.dataLocation, c.documentsLocation);
        EXPECT_EQ(paths.appName, "KIVtransfer");
        EXPECT_EQ(paths.appDataFolder, c.appData);
        EXPECT_EQ(paths.commonFolder, c.common);
        EXPECT_EQ(paths.documentsFolder, c.documents);
        // Logs and error logs hang below the common folder, user logs below the documents folder:
        // the second row gives /Org/KIVcommon/logs/ and /Docs/KIV/userlogs/ under the root.
        EXPECT_EQ(paths.logsFolder, c.common + "logs/");
        EXPECT_EQ(paths.userLogsFolder, c.documents + "userlogs/");
        EXPECT_EQ(paths.errorLogsFolder, c.common + "errorlogs/");
        for (const auto& folder : folders(paths)) {
            EXPECT_TRUE(fs::path(folder).is_absolute()) << folder;
            EXPECT_THAT(folder, testing::EndsWith("/")) << folder;
            EXPECT_THAT(folder, testing::Not(testing::HasSubstr("//"))) << folder;
            EXPECT_TRUE(fs::is_directory(folder)) << folder;
        }
    }
}

TEST(AppPaths, RelativeLocationsAreTakenFromTheCurrentFolder)
{
    TempFolder temp;
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    kiv::test::ScopedCurrentPath inTemp(temp.path());
    // Asked of the system rather than taken from temp, since the two texts can differ when the
    // temporary folder is reached through a symbolic link.
    const std::string cwd = fs::current_path().string();
    AppPaths paths;
    paths.setUpAppPaths("KIVtransfer", "Org/KIVtransfer", "Docs");
    EXPECT_EQ(paths.appDataFolder, cwd + "/Org/KIVtransfer/");
    EXPECT_EQ(paths.commonFolder, cwd + "/Org/KIVcommon/");
    EXPECT_EQ(paths.documentsFolder, cwd + "/Docs/KIV/");
}

TEST(AppPaths, SettingUpTwiceChangesNothingOnDisk)
{
    TempFolder temp;
    const std::string data = temp.str() + "/Org/KIVconnect";
    AppPaths first;
    first.setUpAppPaths("KIVconnect", data, temp.str() + "/Docs");
    // The unnamed stream closes at the end of this statement, so the file has its final content
    // and time before the snapshot is taken.
    std::ofstream(first.logsFolder + "KIVconnect.g3log.20250314-093005.log") << "kept\n";
    // A folder's own time changes when an entry is added or removed, so even a file made and
    // deleted again would be noticed.
    const auto before = snapshot(temp.path());

    AppPaths second;
    second.setUpAppPaths("KIVconnect", data, temp.str() + "/Docs");
    EXPECT_EQ(snapshot(temp.path()), before);
    EXPECT_EQ(folders(second), folders(first));
}

TEST(AppPaths, FirmwareFoldersOnlyForTheConnectToolWithADataFolder)
{
    TempFolder temp;
    // A plain file cannot have folders below it, whatever rights the tests run with.
    const auto blocker = temp.makeFile("blocker");
    struct Case {
        const char* appName;
        std::string dataLocation;
        bool firmware;
    };
    // The name must match exactly, so kivconnect gets no firmware folders. The last row has the
    // right name, but its data folder cannot be made.
    const std::vector<Case> cases = {
        {"KIVconnect", temp.str() + "/a/KIVconnect", true},
        {"KIVtransfer", temp.str() + "/b/KIVtransfer", false},
        {"kivconnect", temp.str() + "/c/kivconnect", false},
        {"KIVconnect", (blocker / "KIVconnect").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataLocation);
        AppPaths paths;
        paths.setUpAppPaths(c.appName, c.dataLocation, temp.str() + "/Docs");
        for (const char* model : {"15", "16", "17", "18"})
            EXPECT_EQ(fs::is_directory(paths.appDataFolder + "firmware/" + model), c.firmware) << model;
        // Not even an empty parent folder may be left behind.
        if (!c.firmware) {
            EXPECT_FALSE(fs::exists(paths.appDataFolder + "firmware"));
        }
    }
}

TEST(AppPaths, FolderThatCannotBeMadeKeepsItsPathAndTheRestGoOn)
{
    TempFolder temp;
    const auto blocker = temp.makeFile("blocker");
    AppPaths paths;
    // The failure is not reported by an exception, which would end the test here.
    paths.setUpAppPaths("KIVtransfer", (blocker / "KIVtransfer").string(), temp.str() + "/Docs");
    EXPECT_EQ(paths.appDataFolder, blocker.string() + "/KIVtransfer/");
    EXPECT_EQ(paths.logsFolder, blocker.string() + "/KIVcommon/logs/");
    EXPECT_FALSE(fs::exists(paths.appDataFolder));
    // The documents side does not lie below the blocker, so its folders are still made after the
    // others failed.
    EXPECT_TRUE(fs::is_directory(paths.userLogsFolder));
}

TEST(AppPaths, EmptyApplicationNameReplacesNothing)
{
    TempFolder temp;
    AppPaths paths;
    // An empty search text matches at every position, so it must not be replaced at all; both
    // folders stay /Org/App/ under the root.
    paths.setUpAppPaths("", temp.str() + "/Org/App", temp.str() + "/Docs");
    EXPECT_EQ(paths.commonFolder, paths.appDataFolder);
}
