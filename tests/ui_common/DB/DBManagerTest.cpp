/*
 * Checks how DBManager creates, opens and closes its SQLite file and how it reports files it
 * cannot use. The manager works on Qt's default connection, which is shared by the whole process,
 * so the tests look at that connection directly to see that nothing is left open. Opening is
 * expected to be brief: init, the version calls and OpenScope each leave the connection closed
 * again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QSqlDatabase>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "ui_common/DB/DBManager.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {
namespace {

using test::TempFolder;

bool defaultConnectionOpen()
{
    // The false stops database() from opening the connection itself, which it does by default and
    // which would spoil the answer. With no connection registered the result is an invalid
    // database, which is not open.
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen();
}

TEST(DBManager, InitCreatesTheFileAndLeavesTheConnectionClosed)
{
    TempFolder temp;
    const std::string file = temp.str() + "/KIVtransfer.db";
    DBManager manager;
    EXPECT_EQ(manager.getFileName(), "./default.db");
    manager.init(file);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(defaultConnectionOpen());
    {
        const DBManager::OpenScope open(manager);
        EXPECT_TRUE(defaultConnectionOpen());
    }
    EXPECT_FALSE(defaultConnectionOpen());
    // Closing a connection that is already closed, even twice, is allowed.
    manager.close();
    manager.close();
    EXPECT_FALSE(defaultConnectionOpen());
}

TEST(DBManager, UserVersionIsZeroInANewFileAndStaysInTheFile)
{
    TempFolder temp;
    const std::string file = temp.str() + "/KIVtransfer.db";
    {
        // The inner block ends this manager before the next one starts, so the 41 read below comes
        // from the file and not from memory.
        DBManager manager;
        manager.init(file);
        EXPECT_TRUE(manager.checkUserVersion(0));
        EXPECT_FALSE(manager.checkUserVersion(41));
        manager.setUserVersion(41);
        EXPECT_TRUE(manager.checkUserVersion(41));
        EXPECT_FALSE(manager.checkUserVersion(40));
        EXPECT_FALSE(defaultConnectionOpen());
    }
    DBManager nextRun;
    nextRun.init(file);
    EXPECT_TRUE(nextRun.checkUserVersion(41));
}

// What every later operation meets when the file cannot be reached: an exception the caller
// expects, never a crash, and version operations that quietly read 0 and write nothing.
void expectUnusable(DBManager& manager)
{
    EXPECT_THROW(manager.open(), DbInitFailed);
    EXPECT_THROW(manager.openForQuery(), DbQueryFailed);
    EXPECT_FALSE(manager.checkUserVersion(41));
    // A version that cannot be read counts as 0, the same as in a new file, so a match with 0 does
    // not prove that the file was reached.
    EXPECT_TRUE(manager.checkUserVersion(0));
    manager.setUserVersion(41);
    EXPECT_FALSE(manager.checkUserVersion(41));
    manager.close();
    EXPECT_FALSE(defaultConnectionOpen());
}

TEST(DBManager, AFileThatCannotBeOpenedFailsInitAndEveryLaterOpen)
{
    TempFolder temp;
    // SQLite creates a missing file but not a missing folder. It also opens a file of any content
    // and notices that it is no database at the first access, so init has to touch the file to
    // refuse the second case.
    const struct {
        const char* what;
        std::string file;
        std::string content;  // written when not empty
    } cases[] = {
        {"missing folder", temp.str() + "/no such folder/KIVtransfer.db", ""},
        {"not a database", temp.str() + "/garbage.db", std::string(4096, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.content.empty())
            std::ofstream(c.file) << c.content;
        // A new observer for each case, so that the single warning expected below belongs to this
        // init.
        log::ScopedObserver observer;
        DBManager manager;
        try {
            manager.init(c.file);
            ADD_FAILURE() << "init opened " << c.file;
        } catch (const DbInitFailed& e) {
            EXPECT_STREQ(e.what(), "Database initialisation failed");
        }
        EXPECT_FALSE(defaultConnectionOpen());
        ASSERT_EQ(observer.messages().size(), 1u);
        EXPECT_EQ(observer.messages()[0].level, log::Level::WARNING);
        EXPECT_FALSE(observer.messages()[0].text.empty());
        if (c.content.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.file));
            expectUnusable(manager);
        } else {
            // Left as it was found.
            EXPECT_EQ(test::readFile(c.file), c.content);
        }
    }
}

TEST(DBManager, AManagerWithoutAConnectionFailsEveryOpen)
{
    // The state a missing driver leaves: nothing registered.
    DBManager manager;
    expectUnusable(manager);
}

TEST(DBManager, AFolderRemovedDuringTheRunMakesTheNextOpenFail)
{
    TempFolder temp;
    const auto folder = temp.path() / "data";
    std::filesystem::create_directory(folder);
    DBManager manager;
    // init has to succeed first: the failure below then comes from the vanished folder and shows
    // that open() reaches for the file anew.
    manager.init((folder / "KIVtransfer.db").string());
    std::filesystem::remove_all(folder);
    EXPECT_THROW(manager.open(), DbInitFailed);
}

}  // namespace
}  // namespace kiv
