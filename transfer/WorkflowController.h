#pragma once
// What the main window needs of the workflow controller: the application logic that QML and
// the quit signal come from, the transfer settings to load, the QML registrations, and the two
// reactions to a device coming and going.

class QQmlContext;

namespace kiv {

class AppLogic;
class SettingsState_KIVtransfer;

class WorkflowController {
public:
    virtual ~WorkflowController() = default;

    virtual AppLogic& appLogic() = 0;
    virtual SettingsState_KIVtransfer& settingsState() = 0;
    // The singletons of "KIVtech.singletons" 1.0, owned by the controller, never by QML.
    virtual void registerQmlTypes(QQmlContext* context) = 0;
    virtual void triggerConnection() = 0;
    virtual void onDeviceRemoved() = 0;
};

}  // namespace kiv
