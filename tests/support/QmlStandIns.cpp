/*
 * Keeps a single process-wide set of objects behind the QML singletons and hands it to each engine
 * that asks. The set is built and registered on first access, and a reset puts the values back
 * between tests. Registered callbacks look the objects up when an engine first uses a name, so an
 * engine built after a reset gets the new state objects. The UI state and settings are null until
 * the first reset, so a fresh set must be requested before QML loads.
 */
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
    // Appended before the signal, so a slot reacting to it already finds this call in the count.
    calls.append({name});
    emit called(name);
}

void QmlStandIns::completeStage(int stage)
{
    using Signal = void (ConnectionLogic::*)();
    // The array index is the stage number: stage 3 emits stage3Complete. Stages run from 0 to 8; 9
    // makes at() throw std::out_of_range, and so does -1, which the cast turns into a huge index.
    static const std::array<Signal, 9> stageSignals{
        &ConnectionLogic::stage0Complete, &ConnectionLogic::stage1Complete, &ConnectionLogic::stage2Complete,
        &ConnectionLogic::stage3Complete, &ConnectionLogic::stage4Complete, &ConnectionLogic::stage5Complete,
        &ConnectionLogic::stage6Complete, &ConnectionLogic::stage7Complete, &ConnectionLogic::stage8Complete,
    };
    emit(connectionLogic.*stageSignals.at(static_cast<size_t>(stage)))();
}

QVariantMap StandInConnectionListModel::get(int row) const
{
    // Any other row, negative ones included, has the same keys with invalid values, which QML
    // reads as undefined.
    if (row != 0)
        return {{"batteryValue", QVariant()}, {"chargeCode", QVariant()}, {"batteryTestOK", QVariant()}};
    return {{"batteryValue", batteryValue}, {"chargeCode", chargeCode}, {"batteryTestOK", batteryTestOK}};
}

QObject* StandInConnectionListModel::getRecordingInfoList(int)
{
    // The index is ignored. A parentless object returned from an invokable would otherwise pass to
    // the JavaScript engine, whose garbage collector would then delete a member of this model.
    QQmlEngine::setObjectOwnership(&recording, QQmlEngine::CppOwnership);
    return &recording;
}

// Registered as plain singletons of every engine that asks, not as one engine's instances: each
// test builds its own engine. The engine must not delete them.
template <typename T>
void registerSingleton(const char* name, QObject* (*object)())
{
    qmlRegisterSingletonType<T>("KIVtech.singletons", 1, 0, name, [object](QQmlEngine*, QJSEngine*) {
        QObject* singleton = object();
        QQmlEngine::setObjectOwnership(singleton, QQmlEngine::CppOwnership);
        return singleton;
    });
}

QmlStandIns& QmlStandIns::instance()
{
    static QmlStandIns standIns;
    // The static initialiser runs the registration once, however often the set is requested. The
    // lambdas need no capture because standIns is static.
    static const bool registered = [] {
        kivInitQmlResources();
        registerSingleton<StandInAppLogic>("AppLogic", []() -> QObject* { return &standIns.appLogic; });
        registerSingleton<SettingsState_KIVtransfer>("SettingsState",
                                                     []() -> QObject* { return standIns.settingsState.get(); });
        registerSingleton<UIState_KIVtransfer>("UiState", []() -> QObject* { return standIns.uiState.get(); });
        registerSingleton<ConnectionLogic>("ConnectionLogic",
                                                  []() -> QObject* { return &standIns.connectionLogic; });
        registerSingleton<StandInConnectionListModel>("ConnectionListModel",
                                                      []() -> QObject* { return &standIns.connectionListModel; });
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

// Plain member writes emit no change signals, so bindings that are already loaded keep their old
// values. The poller and existing signal connections are left as they are.
void QmlStandIns::reset()
{
    appLogic.authUrl = QUrl();
    appLogic.signoutUrl = QUrl();
    appLogic.softwareVersion = "1.0.6.19";
    appLogic.downloadSoftwareProgress = 0;
    appLogic.unstartedInstallerPath.clear();
    appLogic.calls.clear();
    // The old object is destroyed here, so pointers to it from an earlier set or engine must no
    // longer be used.
    uiState = std::make_unique<UIState_KIVtransfer>();
    settingsState = std::make_unique<SettingsState_KIVtransfer>();
    auto& model = connectionListModel;
    model.numBatteryDisconnected = 0;
    model.numDetected = 0;
    model.progFailedList.clear();
    model.progFailedBatteryList.clear();
    model.progUnconfirmedList.clear();
    model.batteryValue = 4.1f;
    model.chargeCode = 3;
    model.batteryTestOK = true;
    model.recording.duration = 0;
    model.recording.downloadProgress = 0;
    model.recording.downloadState = 0;
    model.recording.recordingUnvouched = false;
}

} // namespace kiv::test
