/*
 * Keeps battery readings in SQLite and exports them as JSON through the LogDB base. Inserts and
 * exports follow the column list, while the create statement is written out separately, so a
 * column change has to be made in both places.
 */
#include "connect_qt/DB/BatteryDB.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// Form::Battery makes the export round to hundredths; the table keeps the unrounded reading.
const LogDB::Column kColumns[] = {
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"time", LogDB::kTextNotNull, "time", Form::Text},
    {"battery", " REAL DEFAULT NULL, ", "battery", Form::Battery},
    {"event", LogDB::kIntegerDefaultNull, "event", Form::Integer},
};

}  // namespace

BatteryDB::BatteryDB(DBManager* manager) : LogDB(manager)
{
    tableName = "battery_values";
}

void BatteryDB::init()
{
    // Older than the other tables, and spelt by hand: no blank inside the key clause.
    createTable("CREATE TABLE IF NOT EXISTS battery_values (serial TEXT NOT NULL, time TEXT NOT NULL, "
                "battery REAL DEFAULT NULL, event INTEGER DEFAULT NULL, PRIMARY KEY(serial,time))",
                "BatteryDB::init");
}

QByteArray BatteryDB::toJson()
{
    return exportRows(kColumns);
}

void BatteryDB::insert(const std::vector<BatteryLogRecord>& records)
{
    // The lambda runs while insertRecords holds the database open, which preparing the query
    // requires. A second reading with the same serial and time is skipped without an error.
    insertRecords(records, "BatteryDB::insert", [this](const BatteryLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery BatteryDB::buildInsertQuery(const BatteryLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    query.bindValue(":serial", text(record.getSerial()));
    query.bindValue(":time", text(record.getTimeText()));
    // Widened without change: the export rounds the single-precision value itself.
    query.bindValue(":battery", static_cast<double>(record.getBattery()));
    query.bindValue(":event", unsignedValue(record.getEvent()));
    return query;
}

}  // namespace kiv
