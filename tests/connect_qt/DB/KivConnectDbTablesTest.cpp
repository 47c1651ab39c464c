/*
 * Saves device log records through KivConnectDbTables into a real SQLite file and breaks the
 * database in several ways: a trigger that refuses one row, a dropped table, a folder that is gone
 * and a manager without a connection. A ScopedObserver collects the warnings, and the tests then
 * look at which record vectors were emptied, because a vector left full is what lets a later save
 * try again. The observer has to be constructed before the call whose messages are checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Log.h"
#include "connect_qt/DB/KivConnectDbTables.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {
namespace {

using testing_support::LogDatabase;

// The two battery readings differ in their second, so they have different keys and both can be
// stored. Only the later one has event 1, which the trigger of the first test matches on.
DeviceLogRecords someRecords()
{
    DeviceLogRecords records;
    records.battery.emplace_back(DateTime(2024, 5, 6, 10, 0, 0), "MK4_1", 3.9f, 0);
    records.battery.emplace_back(DateTime(2024, 5, 6, 10, 0, 1), "MK4_1", 3.8f, 1);
    SetupLogRecord setup;
    setup.serial = "MK4_1";
    records.recordingSetup.push_back(setup);
    RecordingDownloadLogRecord download;
    download.serial = "MK4_1";
    records.recordingDownload.push_back(download);
    records.bootload.push_back({DateTime(2024, 5, 6, 9, 0, 0), DateTime(2024, 5, 6, 9, 1, 0), "MK4_1", 5, 1, 2});
    return records;
}

TEST(KivConnectDbTables, AFailedSaveKeepsItsRecordsAndTheOtherSavesStillRun)
{
    LogDatabase database;
    KivConnectDbTables tables(database.manager.get());
    tables.initialiseTables(database.manager.get());
    // RAISE(ABORT) undoes only the statement that hit it, so the event 0 row written just before
    // stays in the table.
    ASSERT_TRUE(database.exec("CREATE TRIGGER refuse BEFORE INSERT ON battery_values WHEN NEW.event = 1 "
                              "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    DeviceLogRecords records = someRecords();
    log::ScopedObserver observer;
    tables.saveAllToDB(records);

    // Both records are kept although one is already stored: the vector is emptied only after a
    // save that wrote everything.
    EXPECT_EQ(records.battery.size(), 2u);
    EXPECT_EQ(tables.getBatteryDB()->count(), 1);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Failed to log battery values"));
    for (const auto& message : observer.messages()) {
        if (message.text == "Failed to log battery values") {
            EXPECT_STREQ(message.function, "KivConnectDbTables::saveBatteryValuesToDB");
        }
    }
    EXPECT_TRUE(records.recordingSetup.empty() && records.recordingDownload.empty() && records.bootload.empty());
    EXPECT_EQ(tables.getSetupsDB()->count(), 1);
    EXPECT_EQ(tables.getRecordingDownloadsDB()->count(), 1);
    EXPECT_EQ(tables.getBootloadsDB()->count(), 1);

    // Once the cause is gone the kept vector writes what is missing, once.
    ASSERT_TRUE(database.exec("DROP TRIGGER refuse"));
    observer.clear();
    // Both records are offered again. The stored one has the same serial and time and keeps its
    // row, so the count goes from 1 to 2 and not to 3.
    tables.saveAllToDB(records);
    EXPECT_TRUE(records.battery.empty());
    EXPECT_EQ(tables.getBatteryDB()->count(), 2);
    tables.saveAllToDB(records);
    EXPECT_EQ(tables.getBatteryDB()->count(), 2);
    EXPECT_TRUE(observer.messages().empty());
}

TEST(KivConnectDbTables, AValidationSaveThatFailsKeepsItsRecords)
{
    LogDatabase database;
    KivConnectDbTables tables(database.manager.get());
    tables.initialiseTables(database.manager.get());
    // Dropping the table after initialiseTables leaves the database itself usable, so only the
    // insert can fail.
    tables.getRecordingValidationDB()->dropTable();
    std::vector<RecordingValidationLogRecord> records(1);
    log::ScopedObserver observer;
    tables.saveRecordingValidationsToDB(records);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Failed to log recording validations"));
}

// A file that went away, and a manager whose init failed for want of the SQLite driver: the
// program runs on without a database, logging what it could not do.
TEST(KivConnectDbTables, ADatabaseThatCannotBeOpenedIsLoggedNeverThrown)
{
    for (const bool driverMissing : {false, true}) {
        SCOPED_TRACE(driverMissing ? "no connection registered" : "file gone");
        LogDatabase database;
        // The whole folder goes, since SQLite would simply create a missing file again but cannot
        // create a missing folder.
        std::filesystem::remove_all(database.folder.path());
        // This manager never gets an init call, so it has no connection to open.
        DBManager unregistered;
        DBManager* manager = driverMissing ? &unregistered : database.manager.get();
        KivConnectDbTables tables(manager);
        log::ScopedObserver observer;
        tables.initialiseTables(manager);
        EXPECT_TRUE(observer.contains(log::Level::WARNING, "Failed to initialise database"));

        DeviceLogRecords records = someRecords();
        tables.saveAllToDB(records);
        EXPECT_EQ(records.battery.size(), 2u);
        EXPECT_EQ(records.recordingSetup.size(), 1u);
        for (const char* failure : {"Failed to log battery values", "Failed to log recording setups",
                                    "Failed to log recording downloads", "Failed to log bootload values"})
            EXPECT_TRUE(observer.contains(log::Level::WARNING, failure)) << failure;
        // Saving turns a failure into a warning, but reading straight from a table still throws,
        // so a caller of toJson has to handle it.
        EXPECT_THROW(tables.getBatteryDB()->toJson(), DbQueryFailed);
    }
}

}  // namespace
}  // namespace kiv
