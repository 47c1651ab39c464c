/*
 * Stores charge session records in SQLite and exports them as JSON, with the shared LogDB base
 * doing the database work. One column list drives the create statement, the insert and the export,
 * so the three agree on names. init() has to have run before insert() can succeed, since preparing
 * against a missing table fails.
 */
#include "connect_qt/DB/BatteryChargeDB.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// An existing table is never altered, so a column added here reaches old files only after a schema
// version change drops the table.
const LogDB::Column kColumns[] = {
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"sessionNum", LogDB::kInteger, "sessionNum", Form::Integer},
    {"time", LogDB::kTextNotNull, "time", Form::Text},
    {"totalSessionSeconds", LogDB::kInteger, "totalSessionSeconds", Form::Integer},
    {"constantCurrentSeconds", LogDB::kInteger, "constantCurrentSeconds", Form::Integer},
    {"trickleVoltageSeconds", LogDB::kInteger, "trickleVoltageSeconds", Form::Integer},
    {"startingVoltage", LogDB::kInteger, "startingVoltage", Form::Integer},
};

}  // namespace

BatteryChargeDB::BatteryChargeDB(DBManager* manager) : LogDB(manager)
{
    tableName = "batteryCharge";
}

void BatteryChargeDB::init()
{
    // The pair is the primary key, and inserts ignore conflicts: once session 7 of a serial is
    // stored, a later record for session 7 changes nothing.
    createTable(createStatement(kColumns, "serial", "sessionNum"), "BatteryChargeDB::init");
}

QByteArray BatteryChargeDB::toJson()
{
    return exportRows(kColumns);
}

void BatteryChargeDB::insert(const std::vector<BatteryChargeLogRecord>& records)
{
    insertRecords(records, "BatteryChargeDB::insert",
                  [this](const BatteryChargeLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery BatteryChargeDB::buildInsertQuery(const BatteryChargeLogRecord& record) const
{
    // Placeholders are the column names with a colon in front, so each name bound below must match
    // kColumns exactly; the order of binding is free.
    QSqlQuery query = prepareInsert(kColumns);
    query.bindValue(":serial", text(record.getSerial()));
    query.bindValue(":sessionNum", unsignedValue(record.getSessionNum()));
    query.bindValue(":time", text(record.getTimeText()));
    query.bindValue(":totalSessionSeconds", unsignedValue(record.getTotalSessionSeconds()));
    query.bindValue(":constantCurrentSeconds", unsignedValue(record.getConstantCurrentSeconds()));
    query.bindValue(":trickleVoltageSeconds", unsignedValue(record.getTrickleVoltageSeconds()));
    query.bindValue(":startingVoltage", unsignedValue(record.getStartingVoltage()));
    return query;
}

}  // namespace kiv
