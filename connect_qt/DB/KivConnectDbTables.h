#pragma once
// The seven log tables on the program's one database, and the schema version they are kept
// at. A file holding another version loses every table once, at start-up, and gets them back
// empty; a file at the current version keeps its rows.
//
// The save operations take the records the device jobs collected and empty each vector once
// its table holds it; a failed insert leaves the vector as it was, so the next save writes
// what is still missing (rows already stored are skipped by their keys). No save throws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/DataSources/DeviceLogRecords.h"
#include "connect/DataSources/RecordingValidationLogRecord.h"
#include "connect_qt/DB/BatteryChargeDB.h"
#include "connect_qt/DB/BatteryDB.h"
#include "connect_qt/DB/BootloadsDB.h"
#include "connect_qt/DB/ConnectionsDB.h"
#include "connect_qt/DB/RecordingDownloadsDB.h"
#include "connect_qt/DB/RecordingValidationDB.h"
#include "connect_qt/DB/SetupsDB.h"
#include "ui_common/DB/DBManager.h"

namespace kiv {

class KivConnectDbTables {
public:
    explicit KivConnectDbTables(DBManager* manager);
    virtual ~KivConnectDbTables();
    KivConnectDbTables(const KivConnectDbTables&) = delete;
    KivConnectDbTables& operator=(const KivConnectDbTables&) = delete;

    virtual void setSchemaVersion();
    virtual void dropTables();
    virtual void createTables();

    void initialiseTables(DBManager* manager);
    // Brings the file to the schema version and creates the missing tables. A file that cannot
    // be opened is logged and left alone; the tables then fail operation by operation.
    void createDbTables(DBManager* manager);
    // The software column of the setups and downloads tables.
    void setSoftwareVersion(const std::string& text);

    void saveBatteryValuesToDB(DeviceLogRecords& logRecords);
    void saveBatteryChargeValuesToDB(DeviceLogRecords& logRecords);
    void saveBootloadsToDB(DeviceLogRecords& logRecords);
    void saveConnectionValuesToDB(DeviceLogRecords& logRecords);
    void saveRecordingDownloadsToDB(DeviceLogRecords& logRecords);
    void saveRecordingSetupsToDB(DeviceLogRecords& logRecords);
    void saveRecordingValidationsToDB(std::vector<RecordingValidationLogRecord>& records);
    // One save's failure does not keep the others from running.
    void saveAllToDB(DeviceLogRecords& logRecords);

    BatteryDB* getBatteryDB() { return batteryDB.get(); }
    BatteryChargeDB* getBatteryChargeDB() { return batteryChargeDB.get(); }
    BootloadsDB* getBootloadsDB() { return bootloadsDB.get(); }
    ConnectionsDB* getConnectionsDB() { return connectionsDB.get(); }
    SetupsDB* getSetupsDB() { return setupsDB.get(); }
    RecordingDownloadsDB* getRecordingDownloadsDB() { return recordingDownloadsDB.get(); }
    RecordingValidationDB* getRecordingValidationDB() { return recordingValidationDB.get(); }

    std::int32_t getSchemaVersion() const { return schemaVersion; }

protected:
    std::int32_t schemaVersion = kLogSchemaVersion;

private:
    static constexpr std::int32_t kLogSchemaVersion = 40;

    // Member order is the order of every drop and create.
    std::unique_ptr<BatteryDB> batteryDB;
    std::unique_ptr<BatteryChargeDB> batteryChargeDB;
    std::unique_ptr<BootloadsDB> bootloadsDB;
    std::unique_ptr<ConnectionsDB> connectionsDB;
    std::unique_ptr<SetupsDB> setupsDB;
    std::unique_ptr<RecordingDownloadsDB> recordingDownloadsDB;
    std::unique_ptr<RecordingValidationDB> recordingValidationDB;
};

}  // namespace kiv
