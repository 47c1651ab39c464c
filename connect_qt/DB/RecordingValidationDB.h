#pragma once
// Table validations: one row per verified recording, keyed by serial and time. The per-day
// columns hold one entry per recording day, run together.

#include <vector>

#include "connect/DataSources/RecordingValidationLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class RecordingValidationDB : public LogDB {
public:
    explicit RecordingValidationDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<RecordingValidationLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const RecordingValidationLogRecord& record) const;
};

}  // namespace kiv
