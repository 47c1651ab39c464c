#pragma once
// Table connections: one row per connection of a logger, keyed by serial and time.

#include <vector>

#include "connect/DataSources/ConnectionLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class ConnectionsDB : public LogDB {
public:
    explicit ConnectionsDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<ConnectionLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const ConnectionLogRecord& record) const;
};

}  // namespace kiv
