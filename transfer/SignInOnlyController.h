#pragma once
// The workflow controller as far as it goes today: the Ready panel shows and the user signs in;
// a plugged-in logger brings the window up but starts no connection. It holds the objects the
// panels bind to, so the main QML loads as it will with the whole workflow.

#include <memory>

#include "transfer/WorkflowController.h"
#include "ui_common/AppLogic.h"
#include "ui_common/Utilities/AppPaths.h"

namespace kiv {

class ConnectionLogic;
class DBManager;
class KivUsbManager;
class UIState_KIVtransfer;

class SignInOnlyController : public AppLogic, public WorkflowController {
    Q_OBJECT
public:
    SignInOnlyController(DBManager& databaseManager, const AppPaths& appPaths);
    ~SignInOnlyController() override;

    Q_INVOKABLE void changeToReadyPanel();

    AppLogic& appLogic() override { return *this; }
    SettingsState_KIVtransfer& settingsState() override { return *settings_; }
    void registerQmlTypes(QQmlContext* context) override;
    void triggerConnection() override {}
    void onDeviceRemoved() override {}

protected:
    void applyUserLevel(uint userLevel) override;
    std::wstring getCredentialsFolder() override;
    int getClientType() override;

private:
    std::unique_ptr<UIState_KIVtransfer> uiState_;
    std::unique_ptr<SettingsState_KIVtransfer> settings_;
    std::unique_ptr<KivUsbManager> usbManager_;
    std::unique_ptr<ConnectionLogic> connectionLogic_;
};

}  // namespace kiv
