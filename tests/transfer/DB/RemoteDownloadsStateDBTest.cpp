/*
 * The tests write download states, read them back and check how the table behaves when it or its
 * file is gone. A recording is identified by serial and start time together, and a new write for
 * the same pair replaces the old state. Reading an unknown pair gives -1, which is also a state
 * that can be stored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"
#include "transfer/DB/RemoteDownloadsStateDB.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {
namespace {

using testing_support::LogDatabase;

class RemoteDownloadState : public ::testing::Test {
protected:
    // The table has to exist before a test body uses it. `database` is declared ahead of `state`
    // because `state` takes its manager while being constructed.
    RemoteDownloadState() { state.init(); }

    LogDatabase database;
    RemoteDownloadsStateDB state{database.manager.get()};
};

TEST_F(RemoteDownloadState, EachRecordingKeepsItsLastStateBySerialAndStartTime)
{
    // Quotes, backslashes and non-ASCII text must come back unchanged. Pasted into a statement,
    // `x' OR '1'='1` would match other recordings' rows as well.
    const std::vector<std::string> serials = {
        "MK4_00201", "O'Brien's logger", "back\\slash", "say \"hi\"", "Zoë ✓ 日本", "x' OR '1'='1", "",
    };
    const std::string start = "2024-05-06 10:20:00.000";
    const std::string otherStart = "2024-05-13 08:00:00.000";
    for (const std::string& serial : serials) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(state.getDownloadState(serial, start), -1);
        for (int written : {0, 1, 2, -1}) {
            state.insert(serial, start, serial + ".datx", written);
            EXPECT_EQ(state.getDownloadState(serial, start), written);
        }
        state.insert(serial, otherStart, serial + "_2.datx", 2);
        // This -1 is the last value the loop wrote, not a missing row: the count below still
        // expects two rows per serial, 14 in all.
        EXPECT_EQ(state.getDownloadState(serial, start), -1);
        EXPECT_EQ(state.getDownloadState(serial, otherStart), 2);
    }
    // One row per recording: quotes in one serial reached no other row.
    EXPECT_EQ(database.scalar("SELECT count(*) FROM RemoteDownloadState").toInt(), 2 * static_cast<int>(serials.size()));
    EXPECT_EQ(database.scalar("SELECT filename FROM RemoteDownloadState WHERE serial = 'say \"hi\"' AND start_time = '"
                              + QString::fromStdString(otherStart) + "'")
                  .toString(),
              "say \"hi\"_2.datx");
}

TEST_F(RemoteDownloadState, StatesOutliveTheRun)
{
    state.insert("MK4_1", "2024-05-06 10:20:00.000", "MK4_1.datx", 2);
    database.restart();
    // Reads through a new object on the manager fetched after the restart, as a new run would, and
    // not through `state`.
    RemoteDownloadsStateDB again(database.manager.get());
    again.init();
    EXPECT_EQ(again.getDownloadState("MK4_1", "2024-05-06 10:20:00.000"), 2);
}

TEST_F(RemoteDownloadState, FailuresRaiseTheDatabaseExceptions)
{
    state.dropTable();
    log::ScopedObserver observer;
    // Dropping a table that is not there is no error and logs nothing.
    state.dropTable();
    EXPECT_TRUE(observer.messages().empty());
    // With the table gone a read still answers -1, as for an unknown recording, but a write
    // throws.
    EXPECT_EQ(state.getDownloadState("MK4_1", ""), -1);
    EXPECT_THROW(state.insert("MK4_1", "", "f", 0), DbQueryFailed);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "RemoteDownloadState"));

    // Without the folder the read throws too, so a lost file is told apart from a missing table.
    // Reads and writes raise DbQueryFailed, `init()` and `dropTable()` raise DbInitFailed.
    std::filesystem::remove_all(database.folder.path());
    EXPECT_THROW(state.getDownloadState("MK4_1", ""), DbQueryFailed);
    EXPECT_THROW(state.insert("MK4_1", "", "f", 0), DbQueryFailed);
    EXPECT_THROW(state.init(), DbInitFailed);
    EXPECT_THROW(state.dropTable(), DbInitFailed);
}

}  // namespace
}  // namespace kiv
