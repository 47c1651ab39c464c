/*
 * Moves locally stored log rows to the cloud table by table, and empties a table once its upload
 * is reported as accepted. Each per-table method gives uploadTable() a lambda that posts the
 * exported JSON through that table's own API object. The outcome arrives later as a signal, and a
 * small slot passes it on with the table's id to tableUploaded() or tableFailed(). The inFlight
 * flag links the two halves: a send sets it, either outcome clears it, and while it is set the
 * table is not sent again.
 */
#include "connect_qt/Cloud/CloudLogging.h"

#include <algorithm>

#include "base/Log.h"
#include "connect_qt/Cloud/API_Battery.h"
#include "connect_qt/Cloud/API_BatteryChargeLog.h"
#include "connect_qt/Cloud/API_BootloadLog.h"
#include "connect_qt/Cloud/API_ConnectionsLog.h"
#include "connect_qt/Cloud/API_RecordingDownloadLog.h"
#include "connect_qt/Cloud/API_RecordingValidationLog.h"
#include "connect_qt/Cloud/API_SetupLog.h"
#include "connect_qt/DB/KivConnectDbTables.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/DB/DbQueryFailed.h"

namespace kiv {

// The uploads_ entries are found by Table value, so their order must match that enum. The first
// text of each starts with a space because it is logged straight after the row count: 12 rows give
// "Uploaded 12 battery values".
CloudLogging::CloudLogging(KivConnectDbTables& tables)
    : tables_(tables),
      uploads_{{
          {" battery values", "Failed to clear battery table", "Failed to construct battery logging upload"},
          {" battery charge values", "Failed to clear battery charge table",
           "Failed to construct battery charge logging upload"},
          {" bootload logs", "Failed to clear bootloads table", "Failed to construct bootload logging upload"},
          {" connection logs", "Failed to clear connections table", "Failed to construct connection logging upload"},
          {" setup logs", "Failed to clear recording setup table", "Failed to construct setup logging upload"},
          {" download logs", "Failed to clear recording downloads table",
           "Failed to construct recording download logging upload"},
          {" validation logs", "Failed to clear recording validation table",
           "Failed to construct recording validation logging upload"},
      }},
      battery_(std::make_unique<API_Battery>()),
      batteryCharge_(std::make_unique<API_BatteryChargeLog>()),
      bootloads_(std::make_unique<API_BootloadLog>()),
      connections_(std::make_unique<API_ConnectionsLog>()),
      setups_(std::make_unique<API_SetupLog>()),
      downloads_(std::make_unique<API_RecordingDownloadLog>()),
      validations_(std::make_unique<API_RecordingValidationLog>())
{
    // Connected once here, not per upload, so each outcome reaches its slot a single time. The
    // battery uploader has signals of its own; the other six share those of API_SendLog, which do
    // not say which table they concern, so each object needs its own pair of slots.
    connect(battery_.get(), &API_Battery::batteryLogSendSuccess, this, &CloudLogging::onBatteryLogSuccess);
    connect(battery_.get(), &API_Battery::batteryLogSendFailed, this, &CloudLogging::onBatteryLogFailed);
    connect(batteryCharge_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onBatteryChargeLogSuccess);
    connect(batteryCharge_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onBatteryChargeLogFailed);
    connect(bootloads_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onBootloadLogSuccess);
    connect(bootloads_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onBootloadLogFailed);
    connect(connections_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onConnectionsLogSuccess);
    connect(connections_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onConnectionsLogFailed);
    connect(setups_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onSetupLogSuccess);
    connect(setups_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onSetupLogFailed);
    connect(downloads_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onRecordingDownloadLogSuccess);
    connect(downloads_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onRecordingDownloadLogFailed);
    connect(validations_.get(), &API_SendLog::logSendSuccess, this, &CloudLogging::onRecordingValidationLogSuccess);
    connect(validations_.get(), &API_SendLog::logSendFailed, this, &CloudLogging::onRecordingValidationLogFailed);
}

// Defaulted here, where the API classes are complete types, as std::unique_ptr needs in order to
// delete them.
CloudLogging::~CloudLogging() = default;

void CloudLogging::uploadAllLogs(QNetworkAccessManager& manager, const QString& accessToken)
{
    // The uploads start one after another without waiting for replies, so several can be in flight
    // together. A table that is empty, or still being sent, does not hold back the next.
    uploadBatteryLog(manager, accessToken);
    uploadBatteryChargeLog(manager, accessToken);
    uploadBootloadLog(manager, accessToken);
    uploadConnectionsLog(manager, accessToken);
    uploadSetupLog(manager, accessToken);
    uploadRecordingDownloadLog(manager, accessToken);
    uploadRecordingValidationLog(manager, accessToken);
}

bool CloudLogging::uploading() const
{
    // Turns false only when the last outstanding table has had its outcome, whether success or
    // failure.
    return std::any_of(uploads_.begin(), uploads_.end(), [](const TableUpload& upload) { return upload.inFlight; });
}

LogDB* CloudLogging::tableOf(Table table) const
{
    // TableCount is no table: it leaves the switch and yields nullptr, which both callers check
    // for.
    switch (table) {
    case Battery: return tables_.getBatteryDB();
    case BatteryCharge: return tables_.getBatteryChargeDB();
    case Bootloads: return tables_.getBootloadsDB();
    case Connections: return tables_.getConnectionsDB();
    case Setups: return tables_.getSetupsDB();
    case Downloads: return tables_.getRecordingDownloadsDB();
    case Validations: return tables_.getRecordingValidationDB();
    case TableCount: break;
    }
    return nullptr;
}

void CloudLogging::uploadTable(Table table, const std::function<void(const QByteArray&)>& send)
{
    TableUpload& upload = uploads_[table];
    LogDB* db = tableOf(table);
    // Sending a table again before its outcome is known would post the same rows twice.
    if (db == nullptr || upload.inFlight)
        return;
    try {
        // With nothing to send there is no request, so neither outcome slot runs and notifyOffline
        // is not emitted.
        if (db->count() == 0)
            return;
        send(db->toJson());
        // Set only after the export and the send have returned. If either throws, the flag stays
        // false and the table can be tried again; set earlier, it would stay true with no reply to
        // clear it.
        upload.inFlight = true;
    } catch (const DbQueryFailed&) {
        KIVLOG(WARNING) << upload.buildFailureLine;
    } catch (const CloudRequestUtility::InvalidJson&) {
        // One unreadable export must not stop the others; its rows wait for the next upload.
        KIVLOG(WARNING) << upload.buildFailureLine << ": the table's export is not a JSON array";
    }
}

void CloudLogging::tableUploaded(Table table, uint numValues)
{
    TableUpload& upload = uploads_[table];
    // Cleared before the database is touched, so a failing clear() cannot block later uploads of
    // this table.
    upload.inFlight = false;
    try {
        if (LogDB* db = tableOf(table))
            db->clear();
        KIVLOG(INFO) << "Uploaded " << numValues << upload.uploadedWords;
    } catch (const DbQueryFailed&) {
        KIVLOG(WARNING) << upload.clearFailureLine;
    }
    // Emitted even when the clear failed, since the upload itself got through and the connection
    // works.
    emit notifyOffline(false);
}

void CloudLogging::tableFailed(Table table, CommsFailure commsFailure)
{
    // The rows are left in the table, so the next upload picks them up. Only NO_CONNECTION is
    // reported as offline; other failures leave the last reported state as it is.
    uploads_[table].inFlight = false;
    if (commsFailure == NO_CONNECTION)
        emit notifyOffline(true);
}

void CloudLogging::uploadBatteryLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    // The lambda may capture by reference because uploadTable() calls it before returning and does
    // not keep it.
    uploadTable(Battery, [&](const QByteArray& json) { battery_->sendBatteryLog(manager, accessToken, json); });
}

void CloudLogging::uploadBatteryChargeLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    uploadTable(BatteryCharge, [&](const QByteArray& json) { batteryCharge_->sendLog(manager, accessToken, json); });
}

void CloudLogging::uploadBootloadLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    // The table id and the API object must belong together. Passing Bootloads with connections_
    // would post bootload rows to the connections path, then clear the connections table on
    // success and leave the Bootloads flag set.
    uploadTable(Bootloads, [&](const QByteArray& json) { bootloads_->sendLog(manager, accessToken, json); });
}

void CloudLogging::uploadConnectionsLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    uploadTable(Connections, [&](const QByteArray& json) { connections_->sendLog(manager, accessToken, json); });
}

void CloudLogging::uploadSetupLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    // An InvalidJson thrown by sendLog() passes through the lambda and is caught in uploadTable().
    uploadTable(Setups, [&](const QByteArray& json) { setups_->sendLog(manager, accessToken, json); });
}

void CloudLogging::uploadRecordingDownloadLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    uploadTable(Downloads, [&](const QByteArray& json) { downloads_->sendLog(manager, accessToken, json); });
}

void CloudLogging::uploadRecordingValidationLog(QNetworkAccessManager& manager, const QString& accessToken)
{
    uploadTable(Validations, [&](const QByteArray& json) { validations_->sendLog(manager, accessToken, json); });
}

// The signals carry only a row count or a failure reason; these slots add which table it was.
void CloudLogging::onBatteryLogSuccess(uint numValues) { tableUploaded(Battery, numValues); }
void CloudLogging::onBatteryLogFailed(CommsFailure commsFailure) { tableFailed(Battery, commsFailure); }
void CloudLogging::onBatteryChargeLogSuccess(uint numValues) { tableUploaded(BatteryCharge, numValues); }
void CloudLogging::onBatteryChargeLogFailed(CommsFailure commsFailure) { tableFailed(BatteryCharge, commsFailure); }
void CloudLogging::onBootloadLogSuccess(uint numValues) { tableUploaded(Bootloads, numValues); }
void CloudLogging::onBootloadLogFailed(CommsFailure commsFailure) { tableFailed(Bootloads, commsFailure); }
void CloudLogging::onConnectionsLogSuccess(uint numValues) { tableUploaded(Connections, numValues); }
void CloudLogging::onConnectionsLogFailed(CommsFailure commsFailure) { tableFailed(Connections, commsFailure); }
void CloudLogging::onSetupLogSuccess(uint numValues) { tableUploaded(Setups, numValues); }
void CloudLogging::onSetupLogFailed(CommsFailure commsFailure) { tableFailed(Setups, commsFailure); }
// For 3 rows, this clears the downloads table and logs "Uploaded 3 download logs".
void CloudLogging::onRecordingDownloadLogSuccess(uint numValues) { tableUploaded(Downloads, numValues); }
void CloudLogging::onRecordingDownloadLogFailed(CommsFailure commsFailure) { tableFailed(Downloads, commsFailure); }
void CloudLogging::onRecordingValidationLogSuccess(uint numValues) { tableUploaded(Validations, numValues); }
void CloudLogging::onRecordingValidationLogFailed(CommsFailure commsFailure)
{
    tableFailed(Validations, commsFailure);
}

}  // namespace kiv
