#include "ui_common/DB/DBManager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "base/Log.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

namespace {

const char* const kDriverName = "QSQLITE";

}  // namespace

DBManager::~DBManager()
{
    if (!connection.isValid())
        return;
    connection.close();
    // The registry keeps the connection until it is removed by name, and removing it while a
    // handle still refers to it only warns: drop ours first.
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void DBManager::init(const std::string& name)
{
    fileName = name;
    if (!QSqlDatabase::isDriverAvailable(kDriverName)) {
        KIVLOG(WARNING) << "SQLLite driver unavailable";
        throw DbDriverFailed();
    }
    connection = QSqlDatabase::addDatabase(kDriverName);
    const OpenScope scope(*this);
    // SQLite opens any file and only finds out on the first read whether it holds a database.
    QSqlQuery probe(connection);
    if (!probe.exec("SELECT count(*) FROM sqlite_master")) {
        KIVLOG(WARNING) << probe.lastError().text().toStdString();
        throw DbInitFailed();
    }
}

void DBManager::open()
{
    connection.setDatabaseName(QString::fromStdString(fileName));
    if (!connection.open()) {
        KIVLOG(WARNING) << connection.lastError().text().toStdString();
        throw DbInitFailed();
    }
}

void DBManager::close()
{
    connection.close();
}

DBManager::OpenScope DBManager::openForQuery()
{
    try {
        return OpenScope(*this);
    } catch (const DbInitFailed&) {
        throw DbQueryFailed();
    }
}

bool DBManager::checkUserVersion(std::int32_t expected)
{
    connection.setDatabaseName(QString::fromStdString(fileName));
    std::int32_t version = 0;
    if (connection.open()) {
        QSqlQuery query(connection);
        if (query.exec("PRAGMA user_version") && query.next())
            version = query.value(0).toInt();
    }
    close();
    return version == expected;
}

void DBManager::setUserVersion(std::uint32_t version)
{
    connection.setDatabaseName(QString::fromStdString(fileName));
    if (connection.open()) {
        // The pragma takes no bound parameter; the value is a number we format ourselves.
        QSqlQuery query(connection);
        query.exec("PRAGMA user_version = " + QString::number(version));
    }
    close();
}

}  // namespace kiv
