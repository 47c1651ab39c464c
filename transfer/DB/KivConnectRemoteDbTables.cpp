/*
 * Adds one table to the base set: each overridden step runs the base version first and then its
 * own part.
 */
#include "transfer/DB/KivConnectRemoteDbTables.h"

namespace kiv {

KivConnectRemoteDbTables::KivConnectRemoteDbTables(DBManager* manager)
    : KivConnectDbTables(manager), remoteDownloadsStateDB(std::make_unique<RemoteDownloadsStateDB>(manager))
{
}

KivConnectRemoteDbTables::~KivConnectRemoteDbTables() = default;

void KivConnectRemoteDbTables::setSchemaVersion()
{
    KivConnectDbTables::setSchemaVersion();
    // Counted on top of what the base call leaves: 3 there becomes 4 here.
    schemaVersion += 1;
}

void KivConnectRemoteDbTables::dropTables()
{
    KivConnectDbTables::dropTables();
    remoteDownloadsStateDB->dropTable();
}

void KivConnectRemoteDbTables::createTables()
{
    KivConnectDbTables::createTables();
    remoteDownloadsStateDB->init();
}

}  // namespace kiv
