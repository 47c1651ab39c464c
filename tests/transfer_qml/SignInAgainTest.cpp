// The workflow controller under the real main QML: its hidden sign-in view loads the address the
// controller publishes, here through a stand-in view that browses as a browser does, against the
// stand-in cloud on 127.0.0.1. Emulated loggers on the emulated bus; the event loop runs, and the
// test waits for what the controller shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickView>

#include "core/analysis/registerPostAnalysisTypes.h"
#include "qml/KivQmlResources.h"
#include "tests/connect/DataSources/JobSlotFixture.h"
#include "tests/support/TempSettingsStore.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "transfer/AppLogic_KIVtransfer.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "transfer/UIState_KIVtransfer.h"
#include "ui_common/Cloud/KivCloudAuth.h"
#include "ui_common/DB/DBManager.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using emulator::LoggerFamily;
using test::jsonAnswer;
using test::waitUntil;
using Panel = UIState_KIVtransfer::Panel;

constexpr const char* kAuthorisePath = "/dialog/authorize";
constexpr int kSignInTimeoutMs = 30'000;
constexpr int kRoadTimeoutMs = 120'000;

class MainQmlOnTheController : public testing_support::JobSlotFixture {
protected:
    void SetUp() override
    {
        paths.setUpAppPaths("KIVtransfer", (root.path() / "data/KIVtransfer").string(), settingsStore.documentsFolder());
        for (const std::string& folder : {paths.appDataFolder, paths.userLogsFolder, paths.logsFolder})
            fs::create_directories(folder);
        database.init(paths.appDataFolder + "/KIVtransfer.db");
        registerPostAnalysisTypes();
        cloud.script("/api/platform_software_version",
                     jsonAnswer({{"version", AppLogic_KIVtransfer::kSoftwareVersion},
                                 {"updateLinkText", ""},
                                 {"updateLinkUrl", ""}}));
        cloud.script("/data/remote_recording_params",
                     jsonAnswer({{"continuous", 1}, {"recordingDurationSeconds", 86400}}));
    }

    void TearDown() override
    {
        view.reset();
        if (app)
            app->usbManager().waitAllThreadsComplete();
    }

    // The controller, then the main QML on it, as the main window builds them. The QML asks for
    // the Ready panel and, a second later, for the sign-in.
    void startApplication()
    {
        app = std::make_unique<AppLogic_KIVtransfer>(&database, paths);
        app->cloudAuth().setLoginPorts(test::freePort(), test::freePort());
        app->settings().setTransferFilesFolder(QString::fromStdString(transfer.str()));
        app->registerQmlTypes(nullptr);
        kivInitQmlResources();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(KIV_BROWSING_WEB_VIEW_DIR);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(462, 260);
        view->setSource(QUrl("qrc:/qml/KIVconnect_remote/KIVconnect_remote_main.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
    }

    int authorisePages() { return cloud.requestsTo(kAuthorisePath).size(); }

    test::TempSettingsStore settingsStore;
    test::TempFolder root;
    test::TempFolder transfer;
    test::StandinCloud cloud;
    AppPaths paths;
    DBManager database;
    std::unique_ptr<AppLogic_KIVtransfer> app;
    std::unique_ptr<QQuickView> view;
};

TEST_F(MainQmlOnTheController, SignInAgainAfterARefusedTokenReachesTheServiceOnTheNextPlugIn)
{
    const ftdi::emu::PortId port = plugLogger(LoggerFamily::MK4, 7);
    // The service refuses the first code's exchange only.
    cloud.script("/oauth/token", {{"status", 400}, {"body", "{}"}, {"times", 1}});
    startApplication();
    ASSERT_TRUE(waitUntil([&] { return app->failedLogin(); }, kSignInTimeoutMs));
    EXPECT_FALSE(app->authorised());
    EXPECT_EQ(authorisePages(), 1);

    // The user pulls the logger out and plugs it in again.
    bus.unplug(port);
    app->onDeviceRemoved();
    bus.plug(portOf(*loggers.back(), 0x10));
    app->triggerConnection();
    EXPECT_EQ(app->uiState().requestedPanel(), Panel::PANEL_CLOUD_ERROR);
    EXPECT_EQ(app->uiState().errorText(), AppLogic_KIVtransfer::kCheckInternetText);

    // The new sign-in reaches the service through the view and completes.
    ASSERT_TRUE(waitUntil([&] { return app->authorised(); }, kSignInTimeoutMs))
        << "sign-in pages asked for: " << authorisePages();
    EXPECT_EQ(authorisePages(), 2);
    // Signed in, the version check connects the logger that is plugged in.
    ASSERT_TRUE(waitUntil([&] { return app->uiState().requestedPanel() == Panel::PANEL_PROCESS_COMPLETE; },
                          kRoadTimeoutMs))
        << app->uiState().requestedPanel() << " " << app->uiState().errorText().toStdString();
}

}  // namespace
}  // namespace kiv
