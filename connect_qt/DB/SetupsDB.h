#pragma once
// Table setups: one row per logger at the end of a programming run, keyed by serial and time.

#include <vector>

#include "connect/DataSources/SetupLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class SetupsDB : public LogDB {
public:
    explicit SetupsDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<SetupLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const SetupLogRecord& record) const;
};

}  // namespace kiv
