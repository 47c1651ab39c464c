#include "tests/support/QmlStandIns.h"

#include <algorithm>
#include <array>

#include <QQmlEngine>

#include "qml/KivQmlResources.h"

namespace kiv::test {

int StandInAppLogic::count(const QString& name) const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

void StandInAppLogic::record(const QString& name)
{
    calls.append({name, clock.elapsed()});
    emit called(name);
}

QString StandInUiState::panelFile(int panel)
{
    static const std::array<const char*, 16> files{
        "../KIVcommonQML/Blank.qml",
        "../KIVconnect_remote/Panels/ConnectNotAuthorised.qml",
        "../KIVconnect_remote/Panels/ReadyPanel.qml",
        "../KIVconnect_remote/Panels/AttemptingToConnectPanel.qml",
        "../KIVconnect_remote/Panels/ConnectionCompletePanel.qml",
        "../KIVconnect_remote/Panels/DownloadPanel.qml",
        "../KIVconnect_remote/Panels/VerifyPanel.qml",
        "../KIVconnect_remote/Panels/UploadPanel.qml",
        "../KIVconnect_remote/Panels/SettingUpRecordingPanel.qml",
        "../KIVconnect_remote/Panels/SetupOptionsPanel.qml",
        "../KIVconnect_remote/Panels/NoSetupPanel.qml",
        "../KIVconnect_remote/Panels/ProcessCompletePanel.qml",
        "../KIVconnect_remote/Panels/DeviceErrorPanel.qml",
        "../KIVconnect_remote/Panels/CloudErrorPanel.qml",
        "../KIVconnect_remote/Panels/SoftwareUpdatePanel.qml",
        "../KIVconnect_remote/Panels/BatteryDisconnectedPanel.qml",
    };
    return panel >= 0 && panel < static_cast<int>(files.size()) ? files[static_cast<size_t>(panel)] : "";
}

void StandInConnectionLogic::completeStage(int stage)
{
    using Signal = void (StandInConnectionLogic::*)();
    static const std::array<Signal, 9> signals_{
        &StandInConnectionLogic::stage0Complete, &StandInConnectionLogic::stage1Complete,
        &StandInConnectionLogic::stage2Complete, &StandInConnectionLogic::stage3Complete,
        &StandInConnectionLogic::stage4Complete, &StandInConnectionLogic::stage5Complete,
        &StandInConnectionLogic::stage6Complete, &StandInConnectionLogic::stage7Complete,
        &StandInConnectionLogic::stage8Complete,
    };
    emit(this->*signals_.at(static_cast<size_t>(stage)))();
}

QVariantMap StandInConnectionListModel::get(int row) const
{
    if (row != 0)
        return {{"batteryValue", QVariant()}, {"chargeCode", QVariant()}, {"batteryTestOK", QVariant()}};
    return {{"batteryValue", batteryValue}, {"chargeCode", chargeCode}, {"batteryTestOK", batteryTestOK}};
}

QObject* StandInConnectionListModel::getRecordingInfoList(int)
{
    QQmlEngine::setObjectOwnership(&recording, QQmlEngine::CppOwnership);
    return &recording;
}

// Registered as plain singletons of every engine that asks, not as one engine's instances: each
// test builds its own engine. The engine must not delete them.
template <typename T, T QmlStandIns::*member>
void registerStandIn(const char* name)
{
    qmlRegisterSingletonType<T>("KIVtech.singletons", 1, 0, name, [](QQmlEngine*, QJSEngine*) -> QObject* {
        QObject* standIn = &(QmlStandIns::instance().*member);
        QQmlEngine::setObjectOwnership(standIn, QQmlEngine::CppOwnership);
        return standIn;
    });
}

QmlStandIns& QmlStandIns::instance()
{
    static QmlStandIns standIns;
    static const bool registered = [] {
        kivInitQmlResources();
        registerStandIn<StandInAppLogic, &QmlStandIns::appLogic>("AppLogic");
        registerStandIn<StandInSettingsState, &QmlStandIns::settingsState>("SettingsState");
        registerStandIn<StandInUiState, &QmlStandIns::uiState>("UiState");
        registerStandIn<StandInConnectionLogic, &QmlStandIns::connectionLogic>("ConnectionLogic");
        registerStandIn<StandInConnectionListModel, &QmlStandIns::connectionListModel>("ConnectionListModel");
        return true;
    }();
    Q_UNUSED(registered);
    return standIns;
}

QmlStandIns& QmlStandIns::fresh()
{
    QmlStandIns& standIns = instance();
    standIns.reset();
    return standIns;
}

void QmlStandIns::useWebEngineStandIn(QQmlEngine& engine)
{
    engine.addImportPath(KIV_QML_STANDIN_DIR);
}

void QmlStandIns::reset()
{
    appLogic.authUrl = QUrl();
    appLogic.signoutUrl = QUrl();
    appLogic.softwareVersion = "1.0.6.19";
    appLogic.downloadSoftwareProgress = 0;
    appLogic.calls.clear();
    appLogic.clock.start();
    uiState.searchingText.clear();
    uiState.errorText.clear();
    uiState.uploadProgress = 0;
    uiState.verifyProgress = 0;
    uiState.badStop = false;
    auto& model = connectionListModel;
    model.numBatteryDisconnected = 0;
    model.numDetected = 0;
    model.progFailedList.clear();
    model.progFailedBatteryList.clear();
    model.batteryValue = 4.1f;
    model.chargeCode = 3;
    model.batteryTestOK = true;
    model.recording.duration = 0;
    model.recording.downloadProgress = 0;
    model.recording.downloadState = 0;
    settingsState.recordingStartCondition = 1;
}

} // namespace kiv::test
