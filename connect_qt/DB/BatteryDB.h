#pragma once
// Table battery_values: one row per battery reading, keyed by serial and time.

#include <vector>

#include "connect/DataSources/BatteryLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class BatteryDB : public LogDB {
public:
    explicit BatteryDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<BatteryLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const BatteryLogRecord& record) const;
};

}  // namespace kiv
