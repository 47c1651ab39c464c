/*
 * The tests open one log database file several times over and check which tables and rows are
 * still there. Each `startRun()` stands for a program start: it reopens the file, builds the table
 * set, initialises it and then hands it to an optional callback. What one run writes reaches the
 * next through the file alone. The stored schema version decides the outcome: 41 keeps the rows,
 * another value empties all eight tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "base/Log.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"
#include "transfer/DB/KivConnectRemoteDbTables.h"

namespace kiv {
namespace {

using testing_support::LogDatabase;

// The tests loop over this list, so a new table needs an entry here and a row in
// `fillEveryTable()`.
const std::vector<QString> kTables = {"battery_values", "batteryCharge", "bootloads", "connections",
                                      "setups",         "downloads",     "validations", "RemoteDownloadState"};

// One run of the program: the table set the workflow builds at start-up, on the file.
void startRun(LogDatabase& database, const std::function<void(KivConnectRemoteDbTables&)>& during = {})
{
    // The manager is fetched after the restart and `tables` ends with the function, so no table
    // set is carried from one run into the next.
    database.restart();
    KivConnectRemoteDbTables tables(database.manager.get());
    tables.initialiseTables(database.manager.get());
    if (during)
        during(tables);
}

// Leaves exactly one row in each table: six through the log records, one validation and one
// download state. The version tests count on that number.
void fillEveryTable(KivConnectRemoteDbTables& tables)
{
    DeviceLogRecords records;
    records.battery.emplace_back(DateTime(2024, 5, 6, 10, 0, 0), "MK4_1", 3.9f, 0);
    records.batteryCharge.push_back({1, DateTime(2024, 5, 6, 10, 0, 0), "MK4_1", 1, 2, 3, 4});
    records.bootload.push_back({DateTime(2024, 5, 6, 9, 0, 0), DateTime(2024, 5, 6, 9, 1, 0), "MK4_1", 5, 1, 2});
    records.connection.emplace_back().serial = "MK4_1";
    records.recordingSetup.emplace_back().serial = "MK4_1";
    records.recordingDownload.emplace_back().serial = "MK4_1";
    tables.saveAllToDB(records);
    std::vector<RecordingValidationLogRecord> validations(1);
    tables.saveRecordingValidationsToDB(validations);
    tables.getRemoteDownloadsStateDB()->insert("MK4_1", "2024-05-01 08:00:00.000", "MK4_1.datx", 2);
}

int rows(LogDatabase& database, const QString& table)
{
    return database.scalar("SELECT count(*) FROM " + table).toInt();
}

TEST(KivConnectRemoteDbTables, ANewFileGetsVersion41AndAllEightTables)
{
    LogDatabase database;
    log::ScopedObserver observer;
    startRun(database, [](KivConnectRemoteDbTables& tables) { EXPECT_EQ(tables.getSchemaVersion(), 41); });
    EXPECT_EQ(database.scalar("PRAGMA user_version").toInt(), 41);
    for (const QString& table : kTables)
        EXPECT_TRUE(database.tableExists(table)) << table.toStdString();
    // SQLite gives a new file the user version 0, so it takes the same update path as an outdated
    // one, once.
    std::vector<std::string> texts = observer.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Updating log schema"), 1);
    EXPECT_FALSE(observer.contains(log::Level::WARNING, ""));
}

TEST(KivConnectRemoteDbTables, AVersion41FileKeepsItsRows)
{
    LogDatabase database;
    startRun(database, fillEveryTable);
    // Created after the first run, whose own schema update would otherwise be found below.
    log::ScopedObserver observer;
    startRun(database);
    EXPECT_FALSE(observer.contains("Updating log schema"));
    for (const QString& table : kTables)
        EXPECT_EQ(rows(database, table), 1) << table.toStdString();
}

TEST(KivConnectRemoteDbTables, AnotherVersionDropsEveryTableOnce)
{
    // Older, unset and newer: the version is compared for equality, so a file from a later schema
    // is emptied too.
    for (int version : {40, 0, 42}) {
        SCOPED_TRACE(version);
        LogDatabase database;
        startRun(database, fillEveryTable);
        database.manager->setUserVersion(static_cast<std::uint32_t>(version));
        log::ScopedObserver observer;
        startRun(database);
        EXPECT_TRUE(observer.contains(log::Level::INFO, "Updating log schema"));
        EXPECT_EQ(database.scalar("PRAGMA user_version").toInt(), 41);
        for (const QString& table : kTables)
            EXPECT_EQ(rows(database, table), 0) << table.toStdString();
        // The recording is unknown again: it will be downloaded afresh.
        startRun(database, [](KivConnectRemoteDbTables& tables) {
            // -1 is the answer for a recording without a row; `fillEveryTable()` had stored 2 for
            // this one.
            EXPECT_EQ(tables.getRemoteDownloadsStateDB()->getDownloadState("MK4_1", "2024-05-01 08:00:00.000"), -1);
        });
    }
}

}  // namespace
}  // namespace kiv
