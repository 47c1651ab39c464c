#pragma once
// The transfer workflow: takes a plugged-in logger through connection, battery test, download,
// verification and upload to the programming of its next recording. It owns every working
// part of the tool and reacts only to signals and to calls from the main window and QML; each
// step that waits does so on a single-shot timer or a 200 ms poll, on the GUI thread.
//
// Which step runs is carried by the UI state (requested panel, updating-connections flag) and
// by the connection poller's stage. A failure the user must see sets the error text and asks
// for the device-error or cloud-error panel.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTimer>

#include "connect/DataSources/KivUsbManager.h"
#include "core/ui/BatchProcessor.h"
#include "core/ui/KivFileManager.h"
#include "transfer/DB/KivConnectRemoteDbTables.h"
#include "ui_common/AppLogic.h"
#include "ui_common/Cloud/CommsFailure.h"
#include "ui_common/Utilities/FileFingerprint.h"

class QQmlContext;

namespace kiv {

class API_DevicePermission;
class API_RemoteRecordingParams;
class API_SendDatxFiles;
class BatteryTestLogic;
class CloudLogging;
class ConnectionListModelV2;
class ConnectionManager;
class ConnectionLogic;
class DBManager;
class DownloadLogic;
class SettingsState_KIVtransfer;
class SetupRecordingsLogic;
class UIState_KIVtransfer;

class AppLogic_KIVtransfer : public AppLogic {
    Q_OBJECT

public:
    static constexpr const char* kSoftwareVersion = "1.0.6.19";
    static constexpr const char* kCheckInternetText = "please check internet connection\nand try again";
    static constexpr const char* kConnectionFailedText = "connection failed\nplease try again";
    static constexpr const char* kDataTransferFailedText = "data transfer failed\nplease try again";
    static constexpr const char* kPermissionDeniedText = "permission denied for this motiKIV";
    static constexpr const char* kChargeBatteryText = "device error, please charge battery and retry";
    static constexpr const char* kBatteryUnreadText = "battery could not be read\nplease try again";
    static constexpr const char* kCannotRecordText = "device error, can't start new recording";
    static constexpr const char* kSoftwareUpdateFailedText = "failed to get software update";
    // The requests have no time-out of their own; a cloud that stays silent this long is
    // treated as unreachable. An upload restarts the wait with every progress report.
    static constexpr int kCloudAnswerTimeoutMs = 60'000;

    AppLogic_KIVtransfer(DBManager* databaseManager, const AppPaths& appPaths);
    ~AppLogic_KIVtransfer() override;

    // Singletons and types of "KIVtech.singletons" 1.0; the controller keeps owning them.
    void registerQmlTypes(QQmlContext* context);

    // From the main window on every removal notification.
    void onDeviceRemoved();

    QString getSerial() const;
    // Every data file downloaded in this connection, of every logger family, in device order.
    QStringList getDownloadedFilePaths();
    void recordRemoteDownloadState(std::int32_t state);
    // Keeps, for every file the download wrote, the length and SHA-256 its writer took of the
    // bytes as it wrote them, to hold the file against before it is uploaded or deleted; false
    // when a file has none.
    bool recordDownloadedFiles();
    void logRecordingValidations();

    UIState_KIVtransfer& uiState() { return *uiState_; }
    SettingsState_KIVtransfer& settings() { return *settings_; }
    ConnectionListModelV2& connectionListModel() { return *connectionListModel_; }
    ConnectionLogic& connectionLogic() { return *connectionLogic_; }
    KivUsbManager& usbManager() { return usbManager_; }
    KivConnectRemoteDbTables& dbTables() { return dbTables_; }
    CloudLogging& cloudLogging() { return *cloudLogging_; }
    QTimer& cloudAnswerTimer() { return cloudAnswerTimer_; }
    QTimer& verifyTimer() { return verifyTimer_; }

signals:
    void kivDownloadComplete();
    // An arrival heard while a connection was being made waits for that road to end.
    void arrivalWaits();
    // The device that waited is taken now: in a connection begun for it, as if it had just
    // arrived, or in one begun for a later arrival.
    void waitingDeviceTaken();
    // Nothing is left to take for the device that waited: the road's own connection listed it,
    // or it has gone.
    void waitingDeviceDropped();

public slots:
    void onNoDevices();
    void onStage0Complete();
    void onStage1Complete();
    void onStage2Complete();
    void onStage3Complete();
    void onStage4Complete();
    void onStage5Complete();
    void onStage6Complete();
    void onStage7Complete();
    void onStage8Complete();
    void onConnectionError();
    void delayStartNextConnectionStage();
    void onBatteryTestComplete();
    void onBatteryTestError();
    void startDownloadAll();
    void onDownloadInProgress();
    void onDownloadError();
    void onDownloadComplete();
    void startRecordingSetup();
    void onSetupRecordingsError();
    void onSetupRecordingsComplete();
    void startVerifyAll();
    void checkVerifyFiles();
    void sendDatxFilesToCloud();
    void onRequestDevicePermissionSuccess();
    void onRequestDevicePermissionFailed(CommsFailure commsFailure);
    void onRequestRecordingParamsSuccess();
    void onRequestRecordingParamsFailed(CommsFailure commsFailure);
    void onSendDatxFilesSuccess(uint numValues);
    void doCompletionStep();
    void onSendDatxFilesFailed(CommsFailure commsFailure);
    void onSendDatxFilesProgress(float progress);
    void onAuthenticationSuccess(QString firstName, QString lastName, uint userLevel) override;
    void onSoftwareVersionSuccess(QString latestVersion, QString updateLinkText, QString updateLinkUrl) override;
    void onSoftwareVersionFailed(CommsFailure commsFailure) override;
    void onDownloadSoftwareFailed() override;

public:
    Q_INVOKABLE void changeToNotAuthorisedPanel();
    Q_INVOKABLE void changeToReadyPanel();
    Q_INVOKABLE void triggerConnection();
    Q_INVOKABLE void changeToConnectionScreen();
    Q_INVOKABLE void confirmRecordingSetup();
    Q_INVOKABLE void noRecordingSetup();

protected:
    void applyUserLevel(uint userLevel) override;
    std::wstring getCredentialsFolder() override;
    int getClientType() override;
    void uploadLogTables() override;

private:
    enum class CloudRequest { None, Permission, RecordingParams, Upload };

    void showError(const QString& text, int panel);
    void failConnection(const QString& text, int panel);
    // The road stops on `panel`, which ends it.
    void stopRoadOn(int panel);
    // From the trigger until the road stops on a panel that ends it: while its connection is
    // being made, and on its panels from the connection screen to "Start new recording?".
    bool roadUnderWay() const;
    // A device heard arriving while a road was under way is taken once that road has stopped and
    // its own loggers have been pulled out; until then the road goes on alone (two loggers on
    // one connection fail it). Nothing is left to take when the road's connection listed it.
    void takeWaitingDevice();
    // Runs `step` after `ms` on behalf of the current road; by then a new road may have
    // begun, and the step of the abandoned one does nothing.
    void after(int ms, void (AppLogic_KIVtransfer::*step)());
    // Abandons the current road: none of its queued steps will act.
    void leaveRoad();
    void showReadyPanel();
    // Runs a step of the workflow so that no exception leaves the slot: a failure is logged,
    // shown as a failed connection and the workflow stops where it is.
    void guarded(const char* step, const std::function<void()>& body);
    // The row of the logger on the road: the single logger's row, or row 0 when the list
    // holds none or several.
    int roadRow() const;
    // Serial and start text of the single device's recording; "TEST_SERIAL" and empty otherwise.
    std::pair<std::string, std::string> recordingKey() const;
    std::int32_t readRemoteDownloadState();
    // Whether the single logger's recording carries the downloaded mark while nothing here
    // tells how it was made.
    bool roadRecordingUnvouched() const;
    void applyRemoteRecordingParams();
    void deleteUploadedFiles();
    struct DownloadedFile {
        QString path;
        // As its writer wrote it; nothing when the write failed.
        std::optional<ContentDigest> written;
    };
    // Every data file downloaded in this connection, in device order.
    std::vector<DownloadedFile> listDownloadedFiles();
    // True when each of `files` is still exactly what the download wrote; otherwise the
    // difference is logged.
    bool filesAsDownloaded(const QStringList& files, const char* when);
    // A file that is not proof of the recording (changed since its download, or unreadable
    // to the verification) is neither deleted nor followed by the programming: the user sees
    // a failed transfer, and the next plug-in downloads the recording again.
    void keepRecordingOnLogger();
    // Notes the file the batch has just finished when the verification could not read it.
    void noteUnreadFile();
    // Programs the listed loggers, for the continuous road or the user's "yes".
    void setUpRecording();
    // True for the first answer to "Start new recording?" of the current road; an answer that
    // another road asked for, or a second one, is logged and goes no further.
    bool takeSetupAnswer(const char* answer);
    // The single logger's programming took.
    bool loggerProgrammed() const;
    // A plug-in heard during the sign-in is heard again once the sign-in has failed.
    void onSignInStatusChanged();
    void expectCloudAnswer(CloudRequest request);
    // True when `request` is the answer being waited for; a late answer (after its time-out
    // or after a new connection began) is logged and ignored.
    bool takeCloudAnswer(CloudRequest request, const char* name);
    void onCloudAnswerTimeout();
    // A failed permission or parameters request ends the connection.
    void stageRequestFailed(CloudRequest request, const char* name, CommsFailure commsFailure);
    void stopVerification();
    // Fills the batch with this road's downloaded files and starts it.
    void beginVerification();
    using ListUpdate = void (ConnectionListModelV2::*)(ConnectionManager&);
    // The stages that only show their result and go on 200 ms later.
    void updateListThenNextStage(const char* stage, ListUpdate update);

    std::unique_ptr<UIState_KIVtransfer> uiState_;
    std::unique_ptr<SettingsState_KIVtransfer> settings_;
    std::unique_ptr<ConnectionListModelV2> connectionListModel_;
    std::unique_ptr<ConnectionLogic> connectionLogic_;
    std::unique_ptr<BatteryTestLogic> batteryTestLogic_;
    std::unique_ptr<DownloadLogic> downloadLogic_;
    std::unique_ptr<SetupRecordingsLogic> setupRecordingsLogic_;
    QTimer verifyTimer_;
    KivUsbManager usbManager_;
    KivFileManager fileManager_;
    BatchProcessor batchProcessor_{fileManager_};
    KivConnectRemoteDbTables dbTables_;
    std::unique_ptr<CloudLogging> cloudLogging_;
    std::unique_ptr<API_DevicePermission> devicePermission_;
    std::unique_ptr<API_RemoteRecordingParams> remoteRecordingParams_;
    std::unique_ptr<API_SendDatxFiles> sendDatxFiles_;
    std::string downloadTime_;
    bool versionChecked_ = false;
    QTimer cloudAnswerTimer_{this};
    CloudRequest awaitedAnswer_ = CloudRequest::None;
    // Counts the roads begun; a queued step carries the number of the road that queued it.
    std::uint64_t road_ = 0;
    // The verification poll waits for an abandoned road's batch to finish its file before
    // this road's files may replace it.
    bool verificationWaitsForBatch_ = false;
    // The files the last good upload carried; the completion step deletes exactly these.
    QStringList uploadedFiles_;
    // What this road's download wrote, file by file: nothing else is uploaded or deleted.
    std::vector<std::pair<QString, FileFingerprint>> downloadedFiles_;
    // This road's downloaded files that the verification could not read.
    QStringList unreadFiles_;
    // The road on which "Start new recording?" waits for its answer.
    std::optional<std::uint64_t> setupOfferedOnRoad_;
    // A device arrived while the sign-in was under way.
    bool plugInAwaitsSignIn_ = false;
    // The version answer after a sign-in begins the connection of what no trigger has answered
    // yet: the loggers attached at start-up, a plug-in the sign-in kept waiting or turned away.
    // A logger whose road has ended is connected again only when it is plugged in again.
    bool connectionAwaitsVersion_ = true;
    // A device arrived while a road was under way; it waits for that road to end.
    bool deviceWaits_ = false;
};

}  // namespace kiv
