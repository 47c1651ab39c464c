#pragma once
// Table downloads: one row per logger at the end of a download run, keyed by serial and time.

#include <vector>

#include "connect/DataSources/RecordingDownloadLogRecord.h"
#include "connect_qt/DB/LogDB.h"

namespace kiv {

class RecordingDownloadsDB : public LogDB {
public:
    explicit RecordingDownloadsDB(DBManager* manager);

    void init() override;
    QByteArray toJson() override;
    // Throws DbQueryFailed.
    void insert(const std::vector<RecordingDownloadLogRecord>& records);

private:
    QSqlQuery buildInsertQuery(const RecordingDownloadLogRecord& record) const;
};

}  // namespace kiv
