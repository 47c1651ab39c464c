#pragma once
// How far the transfer of each recording has come, by the device's serial and the
// recording's start time: 0 downloaded, 1 verified, 2 uploaded, -1 programmed. Never
// uploaded or cleared; rows go only when a schema change drops every table.

#include <cstdint>
#include <string>

#include "ui_common/DB/DBManager.h"

namespace kiv {

class RemoteDownloadsStateDB {
public:
    // The state of a recording the table has never seen.
    static constexpr std::int32_t kNoState = -1;

    explicit RemoteDownloadsStateDB(DBManager* manager) : databaseManager(manager) {}
    virtual ~RemoteDownloadsStateDB() = default;
    RemoteDownloadsStateDB(const RemoteDownloadsStateDB&) = delete;
    RemoteDownloadsStateDB& operator=(const RemoteDownloadsStateDB&) = delete;

    // Throws DbInitFailed.
    void init();
    // Replaces the recording's row. Throws DbQueryFailed.
    void insert(const std::string& serial, const std::string& startTime, const std::string& filename,
                std::int32_t state);
    // kNoState when there is no row or the read fails. Throws DbQueryFailed when the database
    // cannot be opened.
    std::int32_t getDownloadState(const std::string& serial, const std::string& startTime);
    // A missing table is no failure. Throws DbInitFailed when the database cannot be opened.
    void dropTable();

private:
    DBManager* databaseManager;
    std::string tableName = "RemoteDownloadState";
};

}  // namespace kiv
