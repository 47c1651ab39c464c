/*
 * Stores one state per recording in an SQL table whose key is the pair of serial and start time.
 * Every operation opens the database through a scope object for the length of the method. Failures
 * in init() and insert() are logged and thrown, while a failed read looks the same as a missing
 * row.
 */
#include "transfer/DB/RemoteDownloadsStateDB.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "base/Log.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

}  // namespace

void RemoteDownloadsStateDB::init()
{
    // Declared before the query, so the query is destroyed first, while the scope still exists.
    const DBManager::OpenScope open(*databaseManager);
    QSqlQuery query;
    if (!query.exec(text("CREATE TABLE IF NOT EXISTS " + tableName
                         + " (serial TEXT NOT NULL, start_time TEXT NOT NULL, filename TEXT NOT NULL, "
                           "state INTEGER, PRIMARY KEY(serial, start_time))"))) {
        KIVLOG(WARNING) << query.lastError().text().toStdString();
        throw DbInitFailed();
    }
}

void RemoteDownloadsStateDB::insert(const std::string& serial, const std::string& startTime,
                                    const std::string& filename, std::int32_t state)
{
    const DBManager::OpenScope open = databaseManager->openForQuery();
    QSqlQuery query;
    // A second insert for the same serial and start time replaces the whole row, filename
    // included: state 0 followed by state 2 leaves one row with 2.
    query.prepare(text("INSERT OR REPLACE INTO " + tableName
                       + " (serial, start_time, filename, state) VALUES (:serial, :start_time, :filename, :state)"));
    query.bindValue(":serial", text(serial));
    query.bindValue(":start_time", text(startTime));
    query.bindValue(":filename", text(filename));
    query.bindValue(":state", state);
    // A failed prepare (a missing table) keeps its own error; exec would replace it.
    if (query.lastError().isValid() || !query.exec()) {
        KIVLOG(WARNING) << query.lastError().text().toStdString();
        throw DbQueryFailed();
    }
}

std::int32_t RemoteDownloadsStateDB::getDownloadState(const std::string& serial, const std::string& startTime)
{
    const DBManager::OpenScope open = databaseManager->openForQuery();
    QSqlQuery query;
    // Bound, not pasted: a serial is whatever the device reports, quotes included.
    query.prepare(text("SELECT * FROM " + tableName + " WHERE serial = :serial AND start_time = :start_time"));
    query.bindValue(":serial", text(serial));
    query.bindValue(":start_time", text(startTime));
    std::int32_t state = kNoState;
    // A failed query skips the loop and leaves kNoState. The key allows one row at most, so the
    // loop has no choice to make between rows.
    if (query.exec()) {
        while (query.next())
            state = query.value("state").toInt();
    }
    return state;
}

void RemoteDownloadsStateDB::dropTable()
{
    const DBManager::OpenScope open(*databaseManager);
    QSqlQuery query;
    // The result is ignored on purpose of the contract: without IF EXISTS a missing table makes
    // the query fail, and that must not throw.
    query.exec(text("DROP TABLE " + tableName));
}

}  // namespace kiv
