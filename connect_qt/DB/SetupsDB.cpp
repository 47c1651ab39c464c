/*
 * Stores the outcome and the settings of logger programming in a database table and exports them
 * as JSON. The column list joins the device identity columns, shared through device_identity, with
 * the columns of this table, and init(), insert() and toJson() all work from the joined list.
 * Binding a record is split the same way: device_identity::bind() fills the shared part and
 * buildInsertQuery() the rest.
 */
#include "connect_qt/DB/SetupsDB.h"

#include "connect_qt/DB/DeviceIdentityColumns.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// A vector rather than a plain array, because the full list is put together at start-up by
// withOwnColumns(). The key columns serial and time are not among the entries here; they come with
// the identity columns.
const std::vector<LogDB::Column> kColumns = device_identity::withOwnColumns({
    {"programming_result", LogDB::kInteger, "programmingResult", Form::Integer},
    {"recording_start_condition", LogDB::kInteger, "recordingStartCondition", Form::Integer},
    {"recording_id", LogDB::kText, "recordingId", Form::Text},
    {"recording_start_time", LogDB::kText, "recordingStartTime", Form::Text},
    {"recording_start_seconds_offset", LogDB::kInteger, "recordingStartSecondsOffset", Form::Integer},
    {"recording_duration", LogDB::kIntegerDefaultNull, "recordingDuration", Form::Integer},
    {"sampling_frequency", LogDB::kIntegerDefaultNull, "samplingFrequency", Form::Integer},
    {"num_bits", LogDB::kIntegerDefaultNull, "numBits", Form::Integer},
    {"sensitivity", LogDB::kIntegerDefaultNull, "sensitivity", Form::Integer},
    {"compression_bits", LogDB::kIntegerDefaultNull, "compressionBits", Form::Integer},
    {"battery_drain", LogDB::kIntegerDefaultNull, "batteryDrain", Form::Integer},
    {"kiv_transfer_enabled", LogDB::kIntegerDefaultNull, "kivtransferEnabled", Form::Integer},
});

}  // namespace

SetupsDB::SetupsDB(DBManager* manager) : LogDB(manager)
{
    tableName = "setups";
}

void SetupsDB::init()
{
    // Both key names must exist in the joined list, so renaming serial or time in the identity
    // columns means changing this call as well.
    createTable(createStatement(kColumns, "serial", "time"), "SetupsDB::init");
}

QByteArray SetupsDB::toJson()
{
    return exportRows(kColumns);
}

void SetupsDB::insert(const std::vector<SetupLogRecord>& records)
{
    insertRecords(records, "SetupsDB::insert", [this](const SetupLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery SetupsDB::buildInsertQuery(const SetupLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    // Must stay paired with withOwnColumns(): it gives values to the identity columns, serial and
    // time among them, for which no line below binds anything.
    device_identity::bind(query, record, software);
    query.bindValue(":programming_result", unsignedValue(record.getProgrammingResult()));
    query.bindValue(":recording_start_condition", unsignedValue(record.getRecordingStartCondition()));
    query.bindValue(":recording_id", text(record.getRecordingId()));
    query.bindValue(":recording_start_time", text(record.getRecordingStartTimeText()));
    query.bindValue(":recording_start_seconds_offset", unsignedValue(record.getRecordingStartSecondsOffset()));
    query.bindValue(":recording_duration", unsignedValue(record.getRecordingDuration()));
    query.bindValue(":sampling_frequency", unsignedValue(record.getSamplingFrequency()));
    query.bindValue(":num_bits", unsignedValue(record.getNumBits()));
    query.bindValue(":sensitivity", unsignedValue(record.getSensitivity()));
    query.bindValue(":compression_bits", unsignedValue(record.getCompressionBits()));
    // The two yes/no settings go through flag() because their columns are integers; the other
    // numbers use unsignedValue().
    query.bindValue(":battery_drain", flag(record.getBatteryDrain()));
    query.bindValue(":kiv_transfer_enabled", flag(record.getKivTransferEnabled()));
    return query;
}

}  // namespace kiv
