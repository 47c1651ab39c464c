#pragma once
// Uploads the seven device-event log tables, each in a request of its own, and empties a table
// of the rows it sent once the cloud has taken them. Reports whether the cloud is reachable.
//
// A table is uploaded once at a time: while its request is on its way a new upload of it is
// skipped, so the rows of one export are never sent twice and the clear that follows a reply
// removes exactly the rows that reply acknowledged.

#include <array>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_Battery;
class API_BatteryChargeLog;
class API_BootloadLog;
class API_ConnectionsLog;
class API_RecordingDownloadLog;
class API_RecordingValidationLog;
class API_SetupLog;
class KivConnectDbTables;
class LogDB;

class CloudLogging : public QObject {
    Q_OBJECT

public:
    // The tables stay the caller's and must outlive this object.
    explicit CloudLogging(KivConnectDbTables& tables);
    ~CloudLogging() override;

    void uploadAllLogs(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadBatteryLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadBatteryChargeLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadBootloadLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadConnectionsLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadSetupLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadRecordingDownloadLog(QNetworkAccessManager& manager, const QString& accessToken);
    void uploadRecordingValidationLog(QNetworkAccessManager& manager, const QString& accessToken);

    // True while the cloud still owes the answer to a table's upload: until then that table
    // keeps the rows it sent.
    bool uploading() const;

signals:
    void notifyOffline(bool offline);

public slots:
    void onBatteryLogSuccess(uint numValues);
    void onBatteryLogFailed(CommsFailure commsFailure);
    void onBatteryChargeLogSuccess(uint numValues);
    void onBatteryChargeLogFailed(CommsFailure commsFailure);
    void onBootloadLogSuccess(uint numValues);
    void onBootloadLogFailed(CommsFailure commsFailure);
    void onConnectionsLogSuccess(uint numValues);
    void onConnectionsLogFailed(CommsFailure commsFailure);
    void onSetupLogSuccess(uint numValues);
    void onSetupLogFailed(CommsFailure commsFailure);
    void onRecordingDownloadLogSuccess(uint numValues);
    void onRecordingDownloadLogFailed(CommsFailure commsFailure);
    void onRecordingValidationLogSuccess(uint numValues);
    void onRecordingValidationLogFailed(CommsFailure commsFailure);

private:
    enum Table { Battery, BatteryCharge, Bootloads, Connections, Setups, Downloads, Validations, TableCount };
    struct TableUpload {
        const char* uploadedWords;  // after "Uploaded " n
        const char* clearFailureLine;
        const char* buildFailureLine;
        bool inFlight = false;
    };

    LogDB* tableOf(Table table) const;
    void uploadTable(Table table, const std::function<void(const QByteArray&)>& send);
    void tableUploaded(Table table, uint numValues);
    void tableFailed(Table table, CommsFailure commsFailure);

    KivConnectDbTables& tables_;
    std::array<TableUpload, TableCount> uploads_;
    std::unique_ptr<API_Battery> battery_;
    std::unique_ptr<API_BatteryChargeLog> batteryCharge_;
    std::unique_ptr<API_BootloadLog> bootloads_;
    std::unique_ptr<API_ConnectionsLog> connections_;
    std::unique_ptr<API_SetupLog> setups_;
    std::unique_ptr<API_RecordingDownloadLog> downloads_;
    std::unique_ptr<API_RecordingValidationLog> validations_;
};

}  // namespace kiv
