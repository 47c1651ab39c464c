#pragma once

// The application's QML singletons (module "KIVtech.singletons" 1.0) for the QML tests and the
// panel viewer: the real UI state, transfer settings and connection poller, and stand-ins with the property, signal
// and method names the QML binds to for the objects that need the device layer or the cloud. The
// stand-ins only hold values and record calls.

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "connect/DataSources/KivUsbManager.h"
#include "transfer/ConnectionLogic.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "transfer/UIState_KIVtransfer.h"

class QQmlEngine;

namespace kiv::test {

class StandInAppLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl authUrl MEMBER authUrl NOTIFY authUrlChanged)
    Q_PROPERTY(QUrl signoutUrl MEMBER signoutUrl NOTIFY signoutUrlChanged)
    Q_PROPERTY(QString softwareVersion MEMBER softwareVersion NOTIFY softwareVersionChanged)
    Q_PROPERTY(float downloadSoftwareProgress MEMBER downloadSoftwareProgress NOTIFY downloadSoftwareProgressChanged)
    Q_PROPERTY(QString unstartedInstallerPath MEMBER unstartedInstallerPath NOTIFY unstartedInstallerPathChanged)
public:
    QUrl authUrl;
    QUrl signoutUrl;
    QString softwareVersion = "1.0.6.19";
    float downloadSoftwareProgress = 0;
    QString unstartedInstallerPath;

    // Every invokable called from QML, in order.
    struct Call {
        QString name;
    };
    QList<Call> calls;

    int count(const QString& name) const;

    Q_INVOKABLE void changeToReadyPanel() { record("changeToReadyPanel"); }
    Q_INVOKABLE void changeToConnectionScreen() { record("changeToConnectionScreen"); }
    Q_INVOKABLE void checkAuth() { record("checkAuth"); }
    Q_INVOKABLE void confirmRecordingSetup() { record("confirmRecordingSetup"); }
    Q_INVOKABLE void noRecordingSetup() { record("noRecordingSetup"); }
    Q_INVOKABLE void startLatestSoftwareDownload() { record("startLatestSoftwareDownload"); }
    Q_INVOKABLE void notifyFailedSignIn() { record("notifyFailedSignIn"); }

signals:
    void authUrlChanged();
    void signoutUrlChanged();
    void softwareVersionChanged();
    void downloadSoftwareProgressChanged();
    void unstartedInstallerPathChanged();
    void called(const QString& name);

private:
    void record(const QString& name);
};

class StandInRecordingInfoList : public QObject {
    Q_OBJECT
    Q_PROPERTY(unsigned duration MEMBER duration NOTIFY durationChanged)
    Q_PROPERTY(unsigned downloadProgress MEMBER downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(unsigned downloadState MEMBER downloadState NOTIFY downloadStateChanged)
    Q_PROPERTY(bool recordingUnvouched MEMBER recordingUnvouched NOTIFY recordingUnvouchedChanged)
public:
    using QObject::QObject;
    unsigned duration = 0;
    unsigned downloadProgress = 0;
    unsigned downloadState = 0;
    bool recordingUnvouched = false;

signals:
    void durationChanged();
    void downloadProgressChanged();
    void downloadStateChanged();
    void recordingUnvouchedChanged();
};

class StandInConnectionListModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(unsigned numBatteryDisconnected MEMBER numBatteryDisconnected NOTIFY numBatteryDisconnectedChanged)
    Q_PROPERTY(unsigned numDetected MEMBER numDetected NOTIFY numDetectedChanged)
    Q_PROPERTY(QStringList progFailedList MEMBER progFailedList NOTIFY progFailedListChanged)
    Q_PROPERTY(QStringList progFailedBatteryList MEMBER progFailedBatteryList NOTIFY progFailedBatteryListChanged)
    Q_PROPERTY(QStringList progUnconfirmedList MEMBER progUnconfirmedList NOTIFY progUnconfirmedListChanged)
public:
    enum UI_KivDeviceDownloadState {
        UI_DL_STATE_NONE = 0,
        UI_DL_STATE_DOWNLOAD_IN_PROGRESS = 1,
        UI_DL_STATE_SUCCESSFUL = 2,
        UI_DL_STATE_FAILED = 3,
        UI_DL_STATE_CANCELLED = 4,
        UI_DL_STATE_IGNORE = 5,
        UI_DL_STATE_FILE_CREATION_ERROR = 6,
    };
    Q_ENUM(UI_KivDeviceDownloadState)

    unsigned numBatteryDisconnected = 0;
    unsigned numDetected = 0;
    QStringList progFailedList;
    QStringList progFailedBatteryList;
    QStringList progUnconfirmedList;

    // Row 0, the one device the panels show.
    float batteryValue = 4.1f;
    unsigned chargeCode = 3;
    bool batteryTestOK = true;
    StandInRecordingInfoList recording;

    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE QObject* getRecordingInfoList(int index);

signals:
    void numBatteryDisconnectedChanged();
    void numDetectedChanged();
    void progFailedListChanged();
    void progFailedBatteryListChanged();
    void progUnconfirmedListChanged();
};

// One set for the whole process: QML singleton registrations cannot be taken back.
struct QmlStandIns {
    StandInAppLogic appLogic;
    StandInConnectionListModel connectionListModel;
    // The real poller, never started: tests and the viewer emit its stage signals themselves.
    KivUsbManager usbManager;
    ConnectionLogic connectionLogic{usbManager};
    // New ones for every fresh set: they hold the panel last requested.
    std::unique_ptr<UIState_KIVtransfer> uiState;
    std::unique_ptr<SettingsState_KIVtransfer> settingsState;

    // Emits ConnectionLogic's completion signal of a stage, as a finished stage job would.
    void completeStage(int stage);

    // Registers them (once) and the QML bundles' resources, and puts every value back.
    static QmlStandIns& fresh();
    // Points an engine at the stand-in of the web engine module, so no browser process starts.
    static void useWebEngineStandIn(QQmlEngine& engine);

    // The set without resetting it.
    static QmlStandIns& instance();

private:
    QmlStandIns() = default;
    void reset();
};

} // namespace kiv::test
