/*
 * Logs device connections in SQLite and exports them as JSON by way of LogDB. Column order here
 * shapes only a newly created table, because inserts bind by name and the export looks positions
 * up by name. The export moves the serial to the front of each object, although time is the first
 * column of the table.
 */
#include "connect_qt/DB/ConnectionsDB.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

const LogDB::Column kColumns[] = {
    {"time", LogDB::kTextNotNull, "time", Form::Text},
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"connection_stage", LogDB::kInteger, "connectionStage", Form::Integer},
    {"firmware", LogDB::kInteger, "firmware", Form::Integer},
    {"memory_empty", LogDB::kInteger, "memoryEmpty", Form::Integer},
    {"bad_stop", LogDB::kInteger, "badStop", Form::Integer},
    {"accel_stuck", LogDB::kInteger, "accelStuck", Form::Integer},
    {"watchdog", LogDB::kInteger, "watchdog", Form::Integer},
    {"local_device_time", LogDB::kTextNotNull, "deviceTime", Form::Text},
    {"setup_history_number", LogDB::kInteger, "setupHistoryNumber", Form::Integer},
    {"accel_x", LogDB::kInteger, "accelX", Form::Integer},
    {"accel_y", LogDB::kInteger, "accelY", Form::Integer},
    {"accel_z", LogDB::kInteger, "accelZ", Form::Integer},
    {"accel_error", LogDB::kInteger, "accelError", Form::Integer},
};

}  // namespace

ConnectionsDB::ConnectionsDB(DBManager* manager) : LogDB(manager)
{
    tableName = "connections";
}

void ConnectionsDB::init()
{
    // Key order is serial then time, independent of the column order above. Two connections of one
    // device with the same time text count as one row, and the first stored wins.
    createTable(createStatement(kColumns, "serial", "time"), "ConnectionsDB::init");
}

QByteArray ConnectionsDB::toJson()
{
    return exportRows(kColumns);
}

void ConnectionsDB::insert(const std::vector<ConnectionLogRecord>& records)
{
    insertRecords(records, "ConnectionsDB::insert",
                  [this](const ConnectionLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery ConnectionsDB::buildInsertQuery(const ConnectionLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    query.bindValue(":serial", text(record.getSerial()));
    query.bindValue(":time", text(record.getTimeText()));
    query.bindValue(":connection_stage", unsignedValue(record.getConnectionStage()));
    query.bindValue(":firmware", unsignedValue(record.getFirmware()));
    query.bindValue(":memory_empty", unsignedValue(record.getMemoryEmpty()));
    // flag() folds any nonzero byte to 1, so 4 is stored as 1. The memory and watchdog values go
    // through unsignedValue() instead and keep their number.
    query.bindValue(":bad_stop", flag(record.getBadStop()));
    query.bindValue(":accel_stuck", flag(record.getAccelStuck()));
    query.bindValue(":watchdog", unsignedValue(record.getWatchdog()));
    query.bindValue(":local_device_time", text(record.getLocalDeviceTimeText()));
    query.bindValue(":setup_history_number", unsignedValue(record.getSetupHistoryNumber()));
    // Bound as a signed int because unsignedValue() would turn a reading of -5 into 4294967291 in
    // the table. The three axes are elements 0, 1 and 2 of the same array.
    query.bindValue(":accel_x", static_cast<int>(record.getAccelValues()[0]));
    query.bindValue(":accel_y", static_cast<int>(record.getAccelValues()[1]));
    query.bindValue(":accel_z", static_cast<int>(record.getAccelValues()[2]));
    query.bindValue(":accel_error", unsignedValue(record.getAccelError()));
    return query;
}

}  // namespace kiv
