/*
 * Builds the state, settings, USB and connection objects and offers four objects, itself included,
 * to QML as singletons, so the panels bind to the instances C++ works with. Registration has to
 * come before loading any QML that imports the module. A request for the Ready panel goes through
 * requestPanel(), whose timer delays the switch.
 */
#include "transfer/SignInOnlyController.h"

#include <QQmlEngine>

#include "connect/DataSources/KivUsbManager.h"
#include "core/parse/Utilities.h"
#include "transfer/ConnectionLogic.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "transfer/UIState_KIVtransfer.h"

namespace kiv {

namespace {

// The transfer tool signs in through the hidden web view of its main window.
constexpr int kClientType = 1;
constexpr const char* kSingletonModule = "KIVtech.singletons";

template <typename T>
void registerSingleton(const char* name, T* object)
{
    // Without this the QML engine may take ownership of what the callback returns and delete an
    // object that C++ still owns.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    // The lambda holds a bare pointer, so the object must outlive every engine that uses the
    // singleton.
    qmlRegisterSingletonType<T>(kSingletonModule, 1, 0, name,
                                [object](QQmlEngine*, QJSEngine*) -> QObject* { return object; });
}

}  // namespace

// ConnectionLogic takes the USB manager by reference, so usbManager_ is declared before
// connectionLogic_: built first, destroyed last.
SignInOnlyController::SignInOnlyController(DBManager& /*databaseManager*/, const AppPaths& appPaths)
    : AppLogic(appPaths),
      uiState_(std::make_unique<UIState_KIVtransfer>()),
      settings_(std::make_unique<SettingsState_KIVtransfer>()),
      usbManager_(std::make_unique<KivUsbManager>()),
      connectionLogic_(std::make_unique<ConnectionLogic>(*usbManager_))
{
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// forward-declares them.
SignInOnlyController::~SignInOnlyController() = default;

void SignInOnlyController::changeToReadyPanel() { uiState_->requestPanel(UIState_KIVtransfer::PANEL_READY); }

void SignInOnlyController::registerQmlTypes(QQmlContext* /*context*/)
{
    registerSingleton<SignInOnlyController>("AppLogic", this);
    registerSingleton<SettingsState_KIVtransfer>("SettingsState", settings_.get());
    registerSingleton<UIState_KIVtransfer>("UiState", uiState_.get());
    registerSingleton<ConnectionLogic>("ConnectionLogic", connectionLogic_.get());
}

void SignInOnlyController::applyUserLevel(uint /*userLevel*/) {}

std::wstring SignInOnlyController::getCredentialsFolder() { return utf8ToWide(appPaths().appDataFolder); }

int SignInOnlyController::getClientType() { return kClientType; }

}  // namespace kiv
