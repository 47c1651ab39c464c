/*
 * Stores verification results in a database table and exports them as JSON, both from one column
 * list. Each entry of kColumns gives a column's name, its SQL type, its export key and its JSON
 * form; creating the table, preparing the insert and exporting the rows work from that list, and
 * only the binding of values names the columns again. init() has to have created the table before
 * insert() or toJson() can use it.
 */
#include "connect_qt/DB/RecordingValidationDB.h"

namespace kiv {

namespace {

using Form = LogDB::JsonForm;

// The daily and dice-face columns are text even where they hold numbers, because one field carries
// the entries of several days. Two export keys are plural where the column is singular:
// dominantSteppingDiceFace goes out as dominantSteppingDiceFaces.
const LogDB::Column kColumns[] = {
    {"time", LogDB::kTextNotNull, "time", Form::Text},
    {"validationResultCode", LogDB::kInteger, "validationResultCode", Form::Integer},
    // Misspelt in the files already on disk; only the export key is spelt right.
    {"recoringStartTime", LogDB::kTextNotNull, "recordingStartTime", Form::Text},
    {"serial", LogDB::kTextNotNull, "serial", Form::Text},
    {"dailyTotalHours", LogDB::kTextNotNull, "dailyTotalHours", Form::Text},
    {"dailyWearHours", LogDB::kTextNotNull, "dailyWearHours", Form::Text},
    {"dailyStuckHours", LogDB::kTextNotNull, "dailyStuckHours", Form::Text},
    {"dominantSteppingDiceFace", LogDB::kTextNotNull, "dominantSteppingDiceFaces", Form::Text},
    {"numDominantSteppingDiceFaceChanges", LogDB::kTextNotNull, "numDominantSteppingDiceFaceChanges", Form::Text},
    {"dominantSittingDiceFace", LogDB::kTextNotNull, "dominantSittingDiceFaces", Form::Text},
};

}  // namespace

RecordingValidationDB::RecordingValidationDB(DBManager* manager) : LogDB(manager)
{
    // The LogDB calls below pass no table name, so it has to be set before the first of them.
    tableName = "validations";
}

void RecordingValidationDB::init()
{
    createTable(createStatement(kColumns, "serial", "time"), "RecordingValidationDB::init");
}

QByteArray RecordingValidationDB::toJson()
{
    return exportRows(kColumns);
}

void RecordingValidationDB::insert(const std::vector<RecordingValidationLogRecord>& records)
{
    insertRecords(records, "RecordingValidationDB::insert",
                  [this](const RecordingValidationLogRecord& r) { return buildInsertQuery(r); });
}

QSqlQuery RecordingValidationDB::buildInsertQuery(const RecordingValidationLogRecord& record) const
{
    QSqlQuery query = prepareInsert(kColumns);
    // A placeholder is a colon plus the column name in kColumns, so the misspelt recoringStartTime
    // must stay the same in both places. Binding goes by name, which leaves the order free, but a
    // column added to the list needs a line here too.
    query.bindValue(":serial", text(record.getSerial()));
    query.bindValue(":time", text(record.getTimeText()));
    query.bindValue(":validationResultCode", unsignedValue(record.getValidationResultCode()));
    query.bindValue(":recoringStartTime", text(record.getRecordingStartTimeText()));
    query.bindValue(":dailyTotalHours", text(record.getDailyTotalHours()));
    query.bindValue(":dailyWearHours", text(record.getDailyWearHours()));
    query.bindValue(":dailyStuckHours", text(record.getDailyStuckHours()));
    query.bindValue(":dominantSteppingDiceFace", text(record.getDominantSteppingDiceFace()));
    query.bindValue(":numDominantSteppingDiceFaceChanges", text(record.getNumDominantSteppingDiceFaceChanges()));
    query.bindValue(":dominantSittingDiceFace", text(record.getDominantSittingDiceFace()));
    return query;
}

}  // namespace kiv
