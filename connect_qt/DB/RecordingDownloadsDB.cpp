/*
 * Stores recording download records in SQLite and exports them as JSON through LogDB. Its columns
 * are the shared device identity set followed by those describing the recording and its transfer.
 * An insert mirrors that split: the shared helper binds the identity values, then this code binds
 * the rest on the same query. The software text comes from the table object, not from the record,
 * so it must be set before inserting.
 */
#include "connect_qt/DB/RecordingDownloadsDB.h"

#include "connect_qt/DB/DeviceIdentityColumns.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// Ten shared columns plus these sixteen give 26. The list is built at start-up rather than at
// compile time; its shared part is constexpr, so it does not depend on the initialisation order of
// other files. Names here must not repeat a shared one, since a table cannot have two columns of
// the same name.
const std::vector<LogDB::Column> kColumns = device_identity::withOwnColumns({
    {"download_result", LogDB::kInteger, "downloadResult", Form::Integer},
    {"recording_start_condition", LogDB::kInteger, "recordingStartCondition", Form::Integer},
    {"recording_stop_condition", LogDB::kInteger, "recordingStopCondition", Form::Integer},
    {"file_size", LogDB::kInteger, "fileSize", Form::Integer},
    {"recording_id", LogDB::kText, "recordingId", Form::Text},
    {"download_id", LogDB::kText, "downloadId", Form::Text},
    {"recording_start_time", LogDB::kText, "recordingStartTime", Form::Text},
    {"recording_start_seconds_offset", LogDB::kInteger, "recordingStartSecondsOffset", Form::Integer},
    {"recording_duration", LogDB::kIntegerDefaultNull, "recordingDuration", Form::Integer},
    {"recording_duration_on_setup", LogDB::kIntegerDefaultNull, "recordingDurationOnSetup", Form::Integer},
    {"start_sector", LogDB::kIntegerDefaultNull, "startSector", Form::Integer},
    {"stop_sector", LogDB::kIntegerDefaultNull, "stopSector", Form::Integer},
    {"sampling_frequency", LogDB::kIntegerDefaultNull, "samplingFrequency", Form::Integer},
    {"num_bits", LogDB::kIntegerDefaultNull, "numBits", Form::Integer},
    {"sensitivity", LogDB::kIntegerDefaultNull, "sensitivity", Form::Integer},
    {"compression_bits", LogDB::kIntegerDefaultNull, "compressionBits", Form::Integer},
});

}  // namespace

RecordingDownloadsDB::RecordingDownloadsDB(DBManager* manager) : LogDB(manager)
{
    tableName = "downloads";
}

void RecordingDownloadsDB::init()
{
    // The key uses two of the shared columns, so renaming either in the shared list breaks this
    // statement. A second download logged for the same serial and time is ignored.
    createTable(createStatement(kColumns, "serial", "time"), "RecordingDownloadsDB::init");
}

QByteArray RecordingDownloadsDB::toJson()
{
    // The vector converts to the span that exportRows() takes without copying; it lives as long as
    // the program, so the span stays valid.
    return exportRows(kColumns);
}

void RecordingDownloadsDB::insert(const std::vector<RecordingDownloadLogRecord>& records)
{
    insertRecords(records, "RecordingDownloadsDB::insert",
                  [this](const RecordingDownloadLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery RecordingDownloadsDB::buildInsertQuery(const RecordingDownloadLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    // Covers the ten shared placeholders. A column added to the shared list needs its binding in
    // that helper, while one added to the list above needs it below.
    device_identity::bind(query, record, software);
    query.bindValue(":download_result", unsignedValue(record.getDownloadResult()));
    query.bindValue(":recording_start_condition", unsignedValue(record.getRecordingStartCondition()));
    query.bindValue(":recording_stop_condition", unsignedValue(record.getRecordingStopCondition()));
    // Stored as an unsigned 32-bit value but exported as signed: 3000000000 stays so in the table
    // and appears as -1294967296 in the JSON.
    query.bindValue(":file_size", unsignedValue(record.getFileSize()));
    query.bindValue(":recording_id", text(record.getRecordingId()));
    query.bindValue(":download_id", text(record.getDownloadId()));
    query.bindValue(":recording_start_time", text(record.getRecordingStartTimeText()));
    query.bindValue(":recording_start_seconds_offset", unsignedValue(record.getRecordingStartSecondsOffset()));
    // The columns from here on default to NULL, yet a value is bound for each, so a zero in the
    // record is stored as 0 and not as NULL.
    query.bindValue(":recording_duration", unsignedValue(record.getRecordingDuration()));
    query.bindValue(":recording_duration_on_setup", unsignedValue(record.getRecordingDurationOnSetup()));
    query.bindValue(":start_sector", unsignedValue(record.getStartSector()));
    query.bindValue(":stop_sector", unsignedValue(record.getStopSector()));
    query.bindValue(":sampling_frequency", unsignedValue(record.getSamplingFrequency()));
    query.bindValue(":num_bits", unsignedValue(record.getNumBits()));
    query.bindValue(":sensitivity", unsignedValue(record.getSensitivity()));
    query.bindValue(":compression_bits", unsignedValue(record.getCompressionBits()));
    return query;
}

}  // namespace kiv
