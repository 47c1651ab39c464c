#pragma once
// Table batteryCharge: one row per charge session of a logger, keyed by serial and session number.

#include <vector>

#include "connect/DataSources/BatteryChargeLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class BatteryChargeDB : public LogDB {
public:
    explicit BatteryChargeDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<BatteryChargeLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const BatteryChargeLogRecord& record) const;
};

}  // namespace kiv
