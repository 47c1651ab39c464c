#pragma once
// Table bootloads: one row per firmware update of a logger, keyed by serial and start time.

#include <vector>

#include "connect/DataSources/BootloadLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class BootloadsDB : public LogDB {
public:
    explicit BootloadsDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<BootloadLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const BootloadLogRecord& record) const;
};

}  // namespace kiv
