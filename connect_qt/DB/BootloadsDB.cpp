/*
 * Records firmware updates in SQLite and exports them as JSON, using LogDB for statements, opening
 * and error handling. The column list ties each SQL name to its export key, and inserts bind by
 * the SQL name.
 */
#include "connect_qt/DB/BootloadsDB.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// The first name is the SQL column and the third the JSON key, so start_time is exported as
// startTime. Renaming the key changes only the export; renaming the column also needs the binding
// changed.
const LogDB::Column kColumns[] = {
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"start_time", LogDB::kTextNotNull, "startTime", Form::Text},
    {"stop_time", LogDB::kTextNotNull, "stopTime", Form::Text},
    {"bootload_result", LogDB::kInteger, "bootloadResult", Form::Integer},
    {"original_firmware", LogDB::kInteger, "originalFirmware", Form::Integer},
    {"new_firmware", LogDB::kInteger, "newFirmware", Form::Integer},
};

}  // namespace

BootloadsDB::BootloadsDB(DBManager* manager) : LogDB(manager)
{
    tableName = "bootloads";
}

void BootloadsDB::init()
{
    // Stop time is not part of the key: a second record with the same serial and start time is
    // ignored even if its result differs.
    createTable(createStatement(kColumns, "serial", "start_time"), "BootloadsDB::init");
}

QByteArray BootloadsDB::toJson()
{
    return exportRows(kColumns);
}

void BootloadsDB::insert(const std::vector<BootloadLogRecord>& records)
{
    insertRecords(records, "BootloadsDB::insert", [this](const BootloadLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery BootloadsDB::buildInsertQuery(const BootloadLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    query.bindValue(":serial", text(record.getSerial()));
    query.bindValue(":start_time", text(record.getStartTimeText()));
    query.bindValue(":stop_time", text(record.getStopTimeText()));
    query.bindValue(":bootload_result", unsignedValue(record.getBootloadResult()));
    query.bindValue(":original_firmware", unsignedValue(record.getOriginalFirmware()));
    query.bindValue(":new_firmware", unsignedValue(record.getNewFirmware()));
    return query;
}

}  // namespace kiv
