/*
 * Implements the shared table operations: building SQL from column lists, creating and dropping,
 * inserting, exporting to JSON and deleting what was exported. Each operation holds an open scope
 * while its queries run on Qt's default connection. exportRows() remembers the highest row id it
 * read and clear() deletes up to that mark, so the two must be called on the same object, export
 * first. Creating and dropping report failure as DbInitFailed, the other operations as
 * DbQueryFailed.
 */
#include "connect_qt/DB/LogDB.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>
#include <QVariant>

#include "base/Log.h"
#include "core/parse/Utilities.h"

namespace kiv {

namespace {

// This column is moved to the front in both the insert statement and the exported objects.
const char* const kSerial = "serial";

void appendJsonText(QByteArray& out, const QString& value)
{
    // Qt's writer knows JSON's escapes; it only writes whole documents, so write a
    // one-element array and keep what lies between the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += array.mid(1, array.size() - 2);
}

// Volts to hundredths, written with at most six significant digits (3.999 -> 4, 4.1 -> 4.1).
void appendBattery(QByteArray& out, const QVariant& value)
{
    const float volts = value.toFloat();
    const float hundredths = volts * 100.0f;
    // The int maximum becomes 2147483648 as a float, so the strict comparison keeps the rounded
    // value within int. NaN fails this test and the next one and ends as null.
    if (std::fabs(hundredths) < static_cast<float>(std::numeric_limits<int>::max())) {
        const float rounded = static_cast<float>(roundHalfAwayFromZero(hundredths)) / 100.0f;
        out += QByteArray::number(static_cast<double>(rounded), 'g', 6);
    } else if (std::isfinite(volts)) {
        // Past the range of the rounding; hundredths are below six significant digits anyway.
        out += QByteArray::number(static_cast<double>(volts), 'g', 6);
    } else {
        // JSON has no notation for NaN or infinity.
        out += "null";
    }
}

}  // namespace

std::int32_t LogDB::count()
{
    const DBManager::OpenScope open = databaseManager->openForQuery();
    QSqlQuery query;
    std::int32_t rows = 0;
    // A failed query, such as one on a missing table, leaves the count at 0.
    if (query.exec(QString::fromStdString("SELECT  count(*) numValues FROM " + tableName))) {
        while (query.next())
            rows = query.value("numValues").toInt();
    }
    return rows;
}

void LogDB::clear()
{
    const DBManager::OpenScope open = databaseManager->openForQuery();
    QSqlQuery query;
    // With rows 1 to 5 exported and row 6 saved afterwards, only 1 to 5 go. A mark of 0 matches
    // nothing, as SQLite assigns row ids from 1 upwards.
    query.prepare(QString::fromStdString("DELETE FROM " + tableName + " WHERE rowid <= :lastExportedRowId"));
    query.bindValue(":lastExportedRowId", static_cast<qlonglong>(lastExportedRowId));
    if (!query.exec())
        failQuery("LogDB::clear", query.lastError().text());
    // SQLite starts again at 1 once the table is empty, so a stale mark would let a second clear()
    // delete new rows not yet exported. On failure the throw above skips this line and the mark
    // survives for a retry.
    lastExportedRowId = 0;
}

void LogDB::dropTable()
{
    // Opened directly rather than with openForQuery(), so a failure to open surfaces as
    // DbInitFailed, the type createDbTables() catches.
    const DBManager::OpenScope open(*databaseManager);
    QSqlQuery query;
    query.exec(QString::fromStdString("DROP TABLE " + tableName));
    lastExportedRowId = 0;
}

QString LogDB::createStatement(Columns columns, const char* key1, const char* key2) const
{
    QString statement = QString::fromStdString("CREATE TABLE IF NOT EXISTS " + tableName + " (");
    // Each type text ends in a comma and blank, so the key clause can follow the last column
    // directly.
    for (const Column& column : columns)
        statement += QLatin1String(column.name) + QLatin1String(column.type);
    return statement + "PRIMARY KEY(" + key1 + ", " + key2 + "))";
}

QString LogDB::insertStatement(Columns columns) const
{
    QStringList names{kSerial};
    for (const Column& column : columns) {
        if (QLatin1String(column.name) != QLatin1String(kSerial))
            names << column.name;
    }
    // For columns time, serial, firmware the lists become "serial, time, firmware" and ":serial,
    // :time, :firmware". OR IGNORE is what makes saving the same records again harmless.
    return QString::fromStdString("INSERT OR IGNORE INTO " + tableName + " (") + names.join(", ") + ") VALUES (:"
        + names.join(", :") + ")";
}

void LogDB::createTable(const QString& statement, const char* function)
{
    const DBManager::OpenScope open(*databaseManager);
    QSqlQuery query;
    if (!query.exec(statement)) {
        log::LogCapture(log::Level::WARNING, __FILE__, __LINE__, function).stream()
            << query.lastError().text().toStdString();
        throw DbInitFailed();
    }
}

// The caller must already hold the database open. A prepare error is not reported here but stays
// in the returned query, where insertRecords() checks it.
QSqlQuery LogDB::prepareInsert(Columns columns) const
{
    QSqlQuery query;
    query.prepare(insertStatement(columns));
    return query;
}

QByteArray LogDB::exportRows(Columns columns)
{
    const DBManager::OpenScope open = databaseManager->openForQuery();
    // Until this export has rows, a clear has nothing of it to remove.
    lastExportedRowId = 0;
    QSqlQuery query;
    // The row id goes with the export so that clear() can tell exported rows from later ones.
    if (!query.exec(QString::fromStdString("SELECT *, rowid FROM " + tableName)))
        return {};

    // Positions by name: a table kept from an older layout may order its columns differently.
    struct Field {
        const Column* column;
        int position;
    };
    const QSqlRecord layout = query.record();
    std::vector<Field> fields;
    for (const Column& column : columns) {
        // Serial goes in at the front, the others keep list order. A column the table lacks gets
        // position -1.
        if (QLatin1String(column.name) == QLatin1String(kSerial))
            fields.insert(fields.begin(), {&column, layout.indexOf(column.name)});
        else
            fields.push_back({&column, layout.indexOf(column.name)});
    }
    const int rowIdPosition = layout.indexOf("rowid");

    QByteArray out;
    std::int64_t highestRowId = 0;
    while (query.next()) {
        // Empty output marks the first row, which opens the array; later rows add a comma.
        out += out.isEmpty() ? "[{" : ",{";
        bool first = true;
        for (const Field& field : fields) {
            if (!first)
                out += ", ";
            first = false;
            out += '"';
            out += field.column->jsonKey;
            out += "\": ";
            // A missing column is exported from an empty variant: "" for text and 0 for numbers.
            appendValue(out, field.position < 0 ? QVariant() : query.value(field.position), field.column->form);
        }
        out += '}';
        // The select has no ORDER BY, so the last row read need not have the highest id.
        highestRowId = std::max<std::int64_t>(highestRowId, query.value(rowIdPosition).toLongLong());
    }
    // No rows gives an empty byte array, not "[]".
    if (!out.isEmpty())
        out += ']';
    lastExportedRowId = highestRowId;
    return out;
}

// Integer narrows to 32 bits, so a stored 4294967295 is exported as -1, and a NULL as 0.
void LogDB::appendValue(QByteArray& out, const QVariant& value, JsonForm form)
{
    switch (form) {
    case JsonForm::Text:
        appendJsonText(out, value.toString());
        break;
    case JsonForm::Integer:
        // Unsigned values were stored as such; the export reads them as signed 32-bit.
        out += QByteArray::number(static_cast<std::int32_t>(value.toLongLong()));
        break;
    case JsonForm::Battery:
        appendBattery(out, value);
        break;
    }
}

void LogDB::failQuery(const char* function, const QString& error)
{
    log::LogCapture(log::Level::WARNING, __FILE__, __LINE__, function).stream() << error.toStdString();
    throw DbQueryFailed();
}

}  // namespace kiv
