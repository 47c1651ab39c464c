/*
 * Drives the single log tables against a real SQLite file: their layout, their keys, the JSON they
 * export, and what they do when a statement or the file fails. Records go in with insert, come out
 * with toJson, and clear then deletes the rows that this last export contained, so the order of
 * these three calls decides what is lost and what is kept. A battery table is ready in every test,
 * while the other tables are built where they are needed on the same manager. Triggers and
 * hand-written CREATE statements put the file into states the table classes would not produce
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <QJsonObject>
#include <QRegularExpression>

#include "base/Log.h"
#include "connect_qt/DB/BatteryChargeDB.h"
#include "connect_qt/DB/BatteryDB.h"
#include "connect_qt/DB/BootloadsDB.h"
#include "connect_qt/DB/ConnectionsDB.h"
#include "connect_qt/DB/RecordingValidationDB.h"
#include "tests/connect_qt/DB/LogDatabaseFixture.h"

namespace kiv {
namespace {

using testing_support::keysInOrder;
using testing_support::LogDatabase;
using testing_support::parseArray;

// All times lie in the same minute, so the second alone tells two keys apart: at(3) is 2024-05-06
// 10:20:03.000.
DateTime at(int second, int millisecond = 0)
{
    DateTime time(2024, 5, 6, 10, 20, second);
    time.millisecond = millisecond;
    return time;
}

BatteryLogRecord reading(const std::string& serial, int second, float volts = 3.9f, std::int32_t event = 0)
{
    return BatteryLogRecord(at(second), serial, volts, event);
}

// The bootload ends one second after it starts. Only the serial and the start time matter for the
// key.
BootloadLogRecord bootload(const std::string& serial, int second)
{
    return {at(second), at(second + 1), serial, 5, 300, 301};
}

// Members are built in the order they are declared, so the database has to stay above the battery
// table, which takes its manager pointer.
class LogTable : public ::testing::Test {
protected:
    LogTable() { battery.init(); }

    LogDatabase database;
    BatteryDB battery{database.manager.get()};
};

TEST_F(LogTable, CreateStatementsKeepTheLayoutOfFilesOnDisk)
{
    ConnectionsDB connections(database.manager.get());
    connections.init();
    RecordingValidationDB validations(database.manager.get());
    validations.init();
    // SQLite keeps the statement as given, minus IF NOT EXISTS.
    const auto stored = [this](const char* table) {
        return database.scalar(QString("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table)).toString();
    };
    EXPECT_EQ(stored("battery_values"), "CREATE TABLE battery_values (serial TEXT NOT NULL, time TEXT NOT NULL, "
                                        "battery REAL DEFAULT NULL, event INTEGER DEFAULT NULL, PRIMARY KEY(serial,time))");
    EXPECT_EQ(stored("connections"),
              "CREATE TABLE connections (time TEXT NOT NULL, serial TEXT NOT NULL, connection_stage INTEGER, "
              "firmware INTEGER, memory_empty INTEGER, bad_stop INTEGER, accel_stuck INTEGER, watchdog INTEGER, "
              "local_device_time TEXT NOT NULL, setup_history_number INTEGER, accel_x INTEGER, accel_y INTEGER, "
              "accel_z INTEGER, accel_error INTEGER, PRIMARY KEY(serial, time))");
    // The text is compared letter for letter, recoringStartTime included. IF NOT EXISTS leaves a
    // table already on disk alone, so a column renamed in the statement would not be renamed in
    // existing files, and queries using the new name would fail there.
    EXPECT_EQ(stored("validations"),
              "CREATE TABLE validations (time TEXT NOT NULL, validationResultCode INTEGER, recoringStartTime TEXT "
              "NOT NULL, serial TEXT NOT NULL, dailyTotalHours TEXT NOT NULL, dailyWearHours TEXT NOT NULL, "
              "dailyStuckHours TEXT NOT NULL, dominantSteppingDiceFace TEXT NOT NULL, "
              "numDominantSteppingDiceFaceChanges TEXT NOT NULL, dominantSittingDiceFace TEXT NOT NULL, "
              "PRIMARY KEY(serial, time))");
}

TEST_F(LogTable, DeviceTextsAreStoredAsTheyAreAndExportAsValidJson)
{
    // Each text would break a statement or an export put together without binding or escaping:
    // quotes, a trailing backslash, control bytes, SQL, an empty serial and bytes that are not
    // UTF-8.
    const std::vector<std::string> serials = {
        "MK4_00201",
        "say \"hi\"",
        "back\\slash\\",
        std::string("control\n\t\r\x01\x1f\x7f bytes"),
        "Zoë – ✓ 日本",
        "'; DROP TABLE battery_values; --",
        "",
        "\xff\xfe not UTF-8",
    };
    std::vector<BatteryLogRecord> records;
    std::vector<RecordingValidationLogRecord> validationRecords;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        // The index serves as the second, which gives every row its own time and lets the rows be
        // matched to the serials by position below.
        records.push_back(reading(serials[i], static_cast<int>(i)));
        RecordingValidationLogRecord v;
        v.setSerial(serials[i]);
        v.setTime(at(static_cast<int>(i)));
        validationRecords.push_back(v);
    }
    battery.insert(records);
    RecordingValidationDB validations(database.manager.get());
    validations.init();
    validations.insert(validationRecords);

    for (LogDB* table : std::vector<LogDB*>{&battery, &validations}) {
        SCOPED_TRACE(table->getTableName());
        EXPECT_EQ(table->count(), static_cast<int>(serials.size()));
        const QJsonArray rows = parseArray(table->toJson());
        ASSERT_EQ(rows.size(), static_cast<int>(serials.size()));
        for (std::size_t i = 0; i < serials.size(); ++i) {
            // Invalid UTF-8 comes back as replacement characters, everything else unchanged.
            EXPECT_EQ(rows[static_cast<int>(i)].toObject()["serial"].toString(), QString::fromStdString(serials[i]))
                << i;
        }
    }
}

TEST_F(LogTable, BatteryIsExportedInHundredthsWithoutTrailingZeros)
{
    // 3.455, 1.005 and 0.005 are held as floats slightly nearer to zero than written, yet they
    // have to round away from zero. 12345.678 first becomes 12345.68 and then 12345.7, as six
    // significant digits are written; 1e8 needs more digits than that and gets an exponent. JSON
    // has no infinity, so null stands in its place.
    const struct {
        float volts;
        const char* written;
    } cases[] = {
        {3.456f, "3.46"}, {3.455f, "3.46"}, {4.1f, "4.1"},      {3.999f, "4"},          {4.0f, "4"},
        {0.0f, "0"},      {3.7f, "3.7"},    {-1.005f, "-1.01"}, {12345.678f, "12345.7"}, {0.004f, "0"},
        {0.005f, "0.01"}, {1e4f, "10000"},  {1e8f, "1e+08"},    {std::numeric_limits<float>::infinity(), "null"},
    };
    std::vector<BatteryLogRecord> records;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        records.push_back(reading("S", static_cast<int>(i), cases[i].volts));
    battery.insert(records);
    const QString json = QString::fromUtf8(battery.toJson());
    // Parsed only to prove that the whole text is valid JSON, the null included. The parsed values
    // are not used.
    parseArray(json.toUtf8());
    // The raw text is captured because a parsed number could not tell 4 from 4.00. The pattern
    // needs a comma after the value, so it relies on battery not being the last key of its object.
    const QRegularExpression value("\"battery\": ([^,]*),");
    auto match = value.globalMatch(json);
    // Matches come in row order, which is the order of insertion, so each case takes the next one.
    for (const auto& c : cases) {
        ASSERT_TRUE(match.hasNext());
        EXPECT_EQ(match.next().captured(1).toStdString(), c.written) << c.volts;
    }
}

TEST_F(LogTable, UnsignedValuesExportAsSigned32Bit)
{
    // The two ends of the 32-bit range and -1. Taken as unsigned, -1 becomes 4294967295, and the
    // export has to bring it back.
    battery.insert({reading("A", 1, 3.9f, std::numeric_limits<std::int32_t>::min()), reading("B", 2, 3.9f, -1),
                    reading("C", 3, 3.9f, std::numeric_limits<std::int32_t>::max())});
    // Stored unsigned ...
    EXPECT_EQ(database.scalar("SELECT event FROM battery_values WHERE serial = 'B'").toLongLong(), 4294967295LL);
    // ... exported signed.
    const QJsonArray rows = parseArray(battery.toJson());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject()["event"].toDouble(), -2147483648.0);
    EXPECT_EQ(rows[1].toObject()["event"].toDouble(), -1.0);
    EXPECT_EQ(rows[2].toObject()["event"].toDouble(), 2147483647.0);
}

TEST_F(LogTable, ExportFormHasNoSpacesButAfterCommasAndColons)
{
    // An empty table gives no bytes at all rather than an empty array, so the result cannot be
    // passed to a JSON parser unchecked.
    EXPECT_EQ(battery.toJson(), QByteArray());
    battery.insert({reading("A", 1, 3.9f, 0), reading("B", 2, 4.0f, 1)});
    EXPECT_EQ(battery.toJson(), QByteArray("[{\"serial\": \"A\", \"time\": \"2024-05-06 10:20:01.000\", \"battery\": 3.9, "
                                           "\"event\": 0},{\"serial\": \"B\", \"time\": \"2024-05-06 10:20:02.000\", "
                                           "\"battery\": 4, \"event\": 1}]"));
}

TEST_F(LogTable, AKeyAlreadyStoredKeepsItsRow)
{
    battery.insert({reading("A", 1, 3.1f)});
    // A at second 1 is already stored and keeps 3.1. That is not an error, so the insert goes on
    // and still adds B.
    battery.insert({reading("A", 1, 4.2f), reading("B", 1, 4.2f)});
    const QJsonArray rows = parseArray(battery.toJson());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["battery"].toDouble(), 3.1);
    // Same time, another device: a row of its own.
    EXPECT_EQ(rows[1].toObject()["serial"].toString(), "B");
}

// Each pair shares its key (serial and the table's second key column) and differs elsewhere,
// then differs in the second key only.
TEST_F(LogTable, RowsAreKeyedBySerialAndTheTablesSecondKey)
{
    BatteryChargeDB charge(database.manager.get());
    BootloadsDB bootloads(database.manager.get());
    ConnectionsDB connections(database.manager.get());
    for (LogDB* table : std::vector<LogDB*>{&charge, &bootloads, &connections})
        table->init();

    // Battery charges are keyed by session number, not by time: both records are session 1 of A,
    // so the second one is left out despite its later time.
    charge.insert({{1, at(1), "A", 10, 0, 0, 0}, {1, at(2), "A", 20, 0, 0, 0}});
    // For bootloads the start time is the key; the different stop time and result do not make a
    // second row.
    bootloads.insert({{at(1), at(2), "A", 5, 1, 2}, {at(1), at(9), "A", 6, 1, 3}});
    ConnectionLogRecord first;
    first.serial = "A";
    first.time = at(1);
    ConnectionLogRecord sameTime = first;
    sameTime.connectionStage = 8;
    sameTime.localDeviceTime = at(5);
    connections.insert({first, sameTime});
    for (LogDB* table : std::vector<LogDB*>{&charge, &bootloads, &connections})
        EXPECT_EQ(table->count(), 1) << table->getTableName();

    // Session 2 at the same time as session 1 is a row of its own, which shows that the time plays
    // no part in this key.
    charge.insert({{2, at(1), "A", 10, 0, 0, 0}});
    bootloads.insert({{at(3), at(4), "A", 5, 1, 2}});
    sameTime.time = at(2);
    connections.insert({sameTime});
    for (LogDB* table : std::vector<LogDB*>{&charge, &bootloads, &connections})
        EXPECT_EQ(table->count(), 2) << table->getTableName();
}

TEST_F(LogTable, ClearRemovesOnlyTheRowsOfTheLastExport)
{
    battery.insert({reading("A", 1), reading("A", 2)});
    // The export also marks its rows as the ones the next clear may delete.
    const QByteArray sent = battery.toJson();
    // Saved while the upload is on its way.
    battery.insert({reading("A", 3)});
    // Removes seconds 1 and 2 only. Deleting the whole table here would lose the reading of second
    // 3, which has not been sent.
    battery.clear();
    QJsonArray rows = parseArray(battery.toJson());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject()["time"].toString(), "2024-05-06 10:20:03.000");
    battery.clear();
    EXPECT_EQ(battery.count(), 0);

    // Without an export since the last clear there is nothing to remove.
    battery.insert({reading("A", 4)});
    // The clear before this one used up the export, so the new reading stays although clear is
    // called.
    battery.clear();
    EXPECT_EQ(battery.count(), 1);

    // After the table ran empty SQLite starts row ids again; an old export must not reach them.
    parseArray(battery.toJson());
    battery.clear();
    battery.insert({reading("A", 5)});
    // The reading of second 5 can get the row id that second 4 had. If clear still remembered the
    // old export, it would delete a row that was never sent.
    battery.clear();
    EXPECT_EQ(battery.count(), 1);
}

TEST_F(LogTable, AFailedInsertKeepsTheEarlierRowsAndARetryAddsTheRest)
{
    BootloadsDB bootloads(database.manager.get());
    bootloads.init();
    // Records are written in the order given: S1 and S2 go in, S3 is refused and S4 is not
    // reached, which leaves two rows.
    ASSERT_TRUE(database.exec("CREATE TRIGGER refuse BEFORE INSERT ON bootloads WHEN NEW.serial = 'S3' "
                              "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    const std::vector<BootloadLogRecord> records = {bootload("S1", 1), bootload("S2", 1), bootload("S3", 1),
                                                    bootload("S4", 1)};
    log::ScopedObserver observer;
    EXPECT_THROW(bootloads.insert(records), DbQueryFailed);
    EXPECT_EQ(bootloads.count(), 2);
    // One failure gives one message, and it names the table's own insert method and carries the
    // text SQLite returned.
    ASSERT_EQ(observer.messages().size(), 1u);
    EXPECT_EQ(observer.messages()[0].level, log::Level::WARNING);
    EXPECT_STREQ(observer.messages()[0].function, "BootloadsDB::insert");
    EXPECT_TRUE(observer.contains("refused by test"));

    ASSERT_TRUE(database.exec("DROP TRIGGER refuse"));
    // The full list can be passed again without picking out the failed part: S1 and S2 keep their
    // rows, S3 and S4 are added.
    bootloads.insert(records);
    EXPECT_EQ(bootloads.count(), 4);
    bootloads.insert({});
    EXPECT_EQ(bootloads.count(), 4);
}

TEST_F(LogTable, AMissingTableCountsNothingAndCannotBeCleared)
{
    battery.dropTable();
    log::ScopedObserver observer;
    // Dropping a table that is already gone is no error and logs nothing.
    battery.dropTable();
    EXPECT_TRUE(observer.messages().empty());
    // A missing table reads like an empty one, with count 0 and an empty export. Changing it is
    // different: clear and insert throw.
    EXPECT_EQ(battery.count(), 0);
    EXPECT_EQ(battery.toJson(), QByteArray());
    EXPECT_TRUE(observer.messages().empty());
    EXPECT_THROW(battery.clear(), DbQueryFailed);
    ASSERT_EQ(observer.messages().size(), 1u);
    EXPECT_STREQ(observer.messages()[0].function, "LogDB::clear");
    EXPECT_THROW(battery.insert({reading("A", 1)}), DbQueryFailed);
}

TEST_F(LogTable, AnOlderTableIsKeptAndExportedByColumnName)
{
    // Another column order and a column this program does not know.
    ASSERT_TRUE(database.exec("CREATE TABLE connections (serial TEXT NOT NULL, extra TEXT, accel_error INTEGER, "
                              "time TEXT NOT NULL, local_device_time TEXT NOT NULL, connection_stage INTEGER, "
                              "firmware INTEGER, memory_empty INTEGER, bad_stop INTEGER, accel_stuck INTEGER, "
                              "watchdog INTEGER, setup_history_number INTEGER, accel_x INTEGER, accel_y INTEGER, "
                              "accel_z INTEGER, PRIMARY KEY(serial, time))"));
    ConnectionsDB connections(database.manager.get());
    connections.init();
    ConnectionLogRecord record;
    record.serial = "A";
    record.accelError = 9;
    record.accelValues = {1, 2, 65535};
    connections.insert({record});
    const QByteArray json = connections.toJson();
    ASSERT_EQ(keysInOrder(json).size(), 1u);
    EXPECT_EQ(keysInOrder(json)[0].front(), "serial");
    // The table has 15 columns and the export 14 keys: the column extra is left out.
    EXPECT_EQ(keysInOrder(json)[0].size(), 14u);
    const QJsonObject row = parseArray(json)[0].toObject();
    EXPECT_EQ(row["accelError"].toDouble(), 9.0);
    EXPECT_EQ(row["accelZ"].toDouble(), 65535.0);
    // The record's device time was never set, and a DateTime in that state is written as the start
    // of 1900, which also satisfies NOT NULL.
    EXPECT_EQ(row["deviceTime"].toString(), "1900-01-01 00:00:00.000");
}

TEST_F(LogTable, AFileThatCannotBeOpenedFailsEveryOperation)
{
    battery.insert({reading("A", 1)});
    std::filesystem::remove_all(database.folder.path());
    // Unlike a missing table, a file that cannot be opened must not pass for an empty log, so even
    // count throws.
    EXPECT_THROW(battery.count(), DbQueryFailed);
    EXPECT_THROW(battery.toJson(), DbQueryFailed);
    EXPECT_THROW(battery.clear(), DbQueryFailed);
    EXPECT_THROW(battery.insert({reading("A", 2)}), DbQueryFailed);
    // init and dropTable report the failure with a different exception type than the row
    // operations, so a handler for one does not necessarily cover the other.
    EXPECT_THROW(battery.init(), DbInitFailed);
    EXPECT_THROW(battery.dropTable(), DbInitFailed);
}

}  // namespace
}  // namespace kiv
