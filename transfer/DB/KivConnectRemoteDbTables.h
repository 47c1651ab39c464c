#pragma once
// The transfer tool's table set: the log tables and the remote-download state, one schema
// version above the log tables alone.

#include <memory>

#include "connect_qt/DB/KivConnectDbTables.h"
#include "transfer/DB/RemoteDownloadsStateDB.h"

namespace kiv {

class KivConnectRemoteDbTables : public KivConnectDbTables {
public:
    explicit KivConnectRemoteDbTables(DBManager* manager);
    ~KivConnectRemoteDbTables() override;

    void setSchemaVersion() override;
    void dropTables() override;
    void createTables() override;

    RemoteDownloadsStateDB* getRemoteDownloadsStateDB() { return remoteDownloadsStateDB.get(); }

private:
    std::unique_ptr<RemoteDownloadsStateDB> remoteDownloadsStateDB;
};

}  // namespace kiv
