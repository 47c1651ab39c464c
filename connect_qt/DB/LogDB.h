#pragma once
// Base of the device-event log tables. A table object holds no rows and no open state: each
// operation opens the database, runs its statements and closes it again. Every value a device
// supplied reaches SQLite as a bound parameter, never as statement text.
//
// toJson() and clear() work as a pair for the upload: clear() deletes only the rows the last
// toJson() exported, so rows saved while the upload was on its way stay for the next one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "ui_common/DB/DBManager.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

class LogDB {
public:
    explicit LogDB(DBManager* manager) : databaseManager(manager) {}
    virtual ~LogDB() = default;
    LogDB(const LogDB&) = delete;
    LogDB& operator=(const LogDB&) = delete;

    enum class JsonForm { Text, Integer, Battery };

    struct Column {
        const char* name;
        const char* type;  // one of the declarations below
        const char* jsonKey;
        JsonForm form;
    };
    // Columns in the order of the create statement.
    using Columns = std::span<const Column>;

    // Declarations as the create statements spell them, separators included.
    static constexpr const char* kTextNotNull = " TEXT NOT NULL, ";
    static constexpr const char* kText = " TEXT, ";
    static constexpr const char* kInteger = " INTEGER, ";
    static constexpr const char* kIntegerDefaultNull = " INTEGER DEFAULT NULL, ";

    // Creates the table when missing; an existing table is kept whatever its columns.
    // Throws DbInitFailed.
    virtual void init() = 0;
    // Every row as a JSON array text (UTF-8), the empty text for no rows or a failed read.
    // Throws DbQueryFailed when the database cannot be opened.
    virtual QByteArray toJson() = 0;

    // 0 also for a missing table. Throws DbQueryFailed when the database cannot be opened.
    std::int32_t count();
    // Deletes the rows of the last export; nothing when nothing was exported since the last
    // clear. Throws DbQueryFailed.
    void clear();
    // A missing table is no failure. Throws DbInitFailed when the database cannot be opened.
    void dropTable();

    // Bound values: texts as UTF-8, counts and codes as unsigned 32-bit, flags as 0 or 1.
    static QString text(const std::string& value) { return QString::fromStdString(value); }
    static QVariant unsignedValue(std::uint32_t value) { return QVariant(static_cast<uint>(value)); }
    static QVariant flag(std::uint8_t value) { return QVariant(value != 0 ? 1 : 0); }

    void setSoftware(const std::string& text) { software = text; }
    const std::string& getTableName() const { return tableName; }

protected:
    // "CREATE TABLE IF NOT EXISTS t (c1 TYPE, ..., PRIMARY KEY(k1, k2))"
    QString createStatement(Columns columns, const char* key1, const char* key2) const;
    // Names "serial" first, then the other columns in create order; ":" + name for each value.
    QString insertStatement(Columns columns) const;

    // `function` names the failing operation in the log, as "BatteryDB::init".
    void createTable(const QString& statement, const char* function);

    // One prepared statement per record, executed in vector order; the first failure stops
    // the insert, leaving the earlier rows written, and throws DbQueryFailed.
    template <typename Record, typename Build>
    void insertRecords(const std::vector<Record>& records, const char* function, Build buildQuery)
    {
        const DBManager::OpenScope open = databaseManager->openForQuery();
        for (const Record& record : records) {
            QSqlQuery query = buildQuery(record);
            // A failed prepare (a missing table) keeps its own error; exec would replace it.
            if (query.lastError().isValid() || !query.exec())
                failQuery(function, query.lastError().text());
        }
    }

    QSqlQuery prepareInsert(Columns columns) const;
    QByteArray exportRows(Columns columns);

    DBManager* databaseManager;
    std::string software;
    std::string tableName;

private:
    static void appendValue(QByteArray& out, const QVariant& value, JsonForm form);
    [[noreturn]] static void failQuery(const char* function, const QString& error);

    // Highest row id of the last export; row ids only grow until the table is emptied.
    std::int64_t lastExportedRowId = 0;
};

}  // namespace kiv
