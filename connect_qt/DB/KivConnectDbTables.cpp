/*
 * Manages the log tables as a group: brings the database to the schema version, creates the tables
 * and moves collected records into them. createDbTables() should run before the saves, and
 * setSoftwareVersion() before setups or downloads are saved, since those tables write the text
 * held at insert time. Every save goes through one helper that turns a failed query into a warning
 * and keeps the records for another attempt.
 */
#include "connect_qt/DB/KivConnectDbTables.h"

#include "base/Log.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

namespace {

// Insert lets an empty vector through to the table: no row is written, but the database is still
// opened, so an opening failure is logged even with nothing to store.
enum class WhenEmpty { Skip, Insert };

// Stores one vector and empties it; on failure logs `message` under `function` and keeps it.
template <typename Table, typename Record>
void saveRecords(Table& table, std::vector<Record>& records, WhenEmpty whenEmpty, const char* function,
                 const char* message)
{
    if (records.empty() && whenEmpty == WhenEmpty::Skip)
        return;
    try {
        table.insert(records);
        // Reached only when the whole vector was inserted. If the second of three records fails,
        // the first is already stored and all three stay here; the next save skips the first by
        // its key and tries the others again.
        records.clear();
    } catch (const DbQueryFailed&) {
        // LogCapture is used directly so that the entry carries the calling save's name rather
        // than this helper's.
        log::LogCapture(log::Level::WARNING, __FILE__, __LINE__, function).stream() << message;
    }
}

}  // namespace

// LogDB keeps the raw manager pointer without owning it, so the manager must outlive this object.
KivConnectDbTables::KivConnectDbTables(DBManager* manager)
    : batteryDB(std::make_unique<BatteryDB>(manager)),
      batteryChargeDB(std::make_unique<BatteryChargeDB>(manager)),
      bootloadsDB(std::make_unique<BootloadsDB>(manager)),
      connectionsDB(std::make_unique<ConnectionsDB>(manager)),
      setupsDB(std::make_unique<SetupsDB>(manager)),
      recordingDownloadsDB(std::make_unique<RecordingDownloadsDB>(manager)),
      recordingValidationDB(std::make_unique<RecordingValidationDB>(manager))
{
}

KivConnectDbTables::~KivConnectDbTables() = default;

void KivConnectDbTables::setSchemaVersion()
{
    schemaVersion = kLogSchemaVersion;
}

void KivConnectDbTables::dropTables()
{
    batteryDB->dropTable();
    batteryChargeDB->dropTable();
    bootloadsDB->dropTable();
    connectionsDB->dropTable();
    setupsDB->dropTable();
    recordingDownloadsDB->dropTable();
    recordingValidationDB->dropTable();
}

void KivConnectDbTables::createTables()
{
    // The first init() that throws stops the remaining ones. Calling this again is harmless for
    // tables that already exist.
    batteryDB->init();
    batteryChargeDB->init();
    bootloadsDB->init();
    connectionsDB->init();
    setupsDB->init();
    recordingDownloadsDB->init();
    recordingValidationDB->init();
}

void KivConnectDbTables::initialiseTables(DBManager* manager)
{
    createDbTables(manager);
}

// The version check uses the manager passed here, while the tables use the one given to the
// constructor, so both must be the same object.
void KivConnectDbTables::createDbTables(DBManager* manager)
{
    // Comes first because it is virtual: an override can choose the version that the check below
    // compares with.
    setSchemaVersion();
    try {
        if (!manager->checkUserVersion(schemaVersion)) {
            dropTables();
            // Written only after every drop has returned. If a drop throws because the database
            // cannot be opened, the old version stays and the next start tries again.
            manager->setUserVersion(static_cast<std::uint32_t>(schemaVersion));
            KIVLOG(INFO) << "Updating log schema";
        }
        // Runs for a current file too, which restores any table that is missing without touching
        // the others.
        createTables();
    } catch (const DbInitFailed&) {
        KIVLOG(WARNING) << "Failed to initialise database";
    }
}

void KivConnectDbTables::setSoftwareVersion(const std::string& text)
{
    setupsDB->setSoftware(text);
    recordingDownloadsDB->setSoftware(text);
}

void KivConnectDbTables::saveBatteryValuesToDB(DeviceLogRecords& logRecords)
{
    saveRecords(*batteryDB, logRecords.battery, WhenEmpty::Skip, "KivConnectDbTables::saveBatteryValuesToDB",
                "Failed to log battery values");
}

void KivConnectDbTables::saveBatteryChargeValuesToDB(DeviceLogRecords& logRecords)
{
    saveRecords(*batteryChargeDB, logRecords.batteryCharge, WhenEmpty::Skip,
                "KivConnectDbTables::saveBatteryChargeValuesToDB", "Failed to log battery charge values");
}

void KivConnectDbTables::saveBootloadsToDB(DeviceLogRecords& logRecords)
{
    // Bootloads are the one kind saved with WhenEmpty::Insert.
    saveRecords(*bootloadsDB, logRecords.bootload, WhenEmpty::Insert, "KivConnectDbTables::saveBootloadsToDB",
                "Failed to log bootload values");
}

void KivConnectDbTables::saveConnectionValuesToDB(DeviceLogRecords& logRecords)
{
    saveRecords(*connectionsDB, logRecords.connection, WhenEmpty::Skip,
                "KivConnectDbTables::saveConnectionValuesToDB", "Failed to log connection values");
}

void KivConnectDbTables::saveRecordingDownloadsToDB(DeviceLogRecords& logRecords)
{
    saveRecords(*recordingDownloadsDB, logRecords.recordingDownload, WhenEmpty::Skip,
                "KivConnectDbTables::saveRecordingDownloadsToDB", "Failed to log recording downloads");
}

void KivConnectDbTables::saveRecordingSetupsToDB(DeviceLogRecords& logRecords)
{
    saveRecords(*setupsDB, logRecords.recordingSetup, WhenEmpty::Skip, "KivConnectDbTables::saveRecordingSetupsToDB",
                "Failed to log recording setups");
}

void KivConnectDbTables::saveRecordingValidationsToDB(std::vector<RecordingValidationLogRecord>& records)
{
    saveRecords(*recordingValidationDB, records, WhenEmpty::Skip, "KivConnectDbTables::saveRecordingValidationsToDB",
                "Failed to log recording validations");
}

// Validation records are not covered here; they arrive in their own vector and need their own save
// call.
void KivConnectDbTables::saveAllToDB(DeviceLogRecords& logRecords)
{
    saveBatteryValuesToDB(logRecords);
    saveBatteryChargeValuesToDB(logRecords);
    saveConnectionValuesToDB(logRecords);
    saveRecordingDownloadsToDB(logRecords);
    saveRecordingSetupsToDB(logRecords);
    saveBootloadsToDB(logRecords);
}

}  // namespace kiv
