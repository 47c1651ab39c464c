// Shows the main QML in a window of the application's size, with stand-in singletons set up for
// one scene (a panel in a typical state), and once the scene has settled saves the window's own
// rendering of it as a PNG file and ends; it prints the picture's size. "--list" prints the
// scene names.

#include <cstdio>
#include <functional>
#include <vector>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QImage>
#include <QQuickView>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QtWebEngine/qtwebengineglobal.h>

#include "tests/support/QmlStandIns.h"

using kiv::UIState_KIVtransfer;
using kiv::test::QmlStandIns;

namespace {

// A panel number of the main QML, or the sign-in window's panel.
constexpr int loginPanel = -1;

struct Scene {
    const char* name;
    int panel;
    std::function<void(QmlStandIns&)> before; // before the panel is built
    std::function<void(QmlStandIns&)> after;  // right after it is built
    int settleMs = 1200;  // from the panel's coming into view to the end of its own animations
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all{
        {"00_Blank", 0, {}, {}},
        {"01_ConnectNotAuthorised", 1, {}, {}},
        {"02_Ready", 2, {}, {}},
        {"02b_Ready_joined", 2, {}, [](QmlStandIns& s) { s.completeStage(0); }, 1100},
        {"03_AttemptingToConnect", 3, [](QmlStandIns& s) { s.uiState->setSearchingText("Connecting"); },
         [](QmlStandIns& s) {
             for (int stage = 1; stage <= 4; ++stage)
                 s.completeStage(stage);
         },
         1800},
        {"03b_AttemptingToConnect_badStop", 3, [](QmlStandIns& s) { s.uiState->setSearchingText("Connecting"); },
         [](QmlStandIns& s) {
             for (int stage = 1; stage <= 3; ++stage)
                 s.completeStage(stage);
             s.uiState->setBadStop(true);
             s.completeStage(4);
         },
         3000},
        {"04_ConnectionComplete", 4, {}, {}},
        {"05_Download", 5, [](QmlStandIns& s) { s.connectionListModel.recording.duration = 7 * 86400; },
         [](QmlStandIns& s) {
             s.connectionListModel.recording.downloadProgress = 50;
             emit s.connectionListModel.recording.downloadProgressChanged();
         }},
        {"06_Verify", 6, [](QmlStandIns& s) { s.uiState->setVerifyProgress(60); }, {}},
        {"07_Upload", 7, [](QmlStandIns& s) { s.uiState->setUploadProgress(30); }, {}},
        {"08_SettingUpRecording", 8, {}, {}},
        {"09_SetupOptions", 9, [](QmlStandIns& s) { s.connectionListModel.chargeCode = 2; }, {}},
        {"10_NoSetup", 10, {}, {}},
        {"11_ProcessComplete", 11, {}, {}, 1500},
        {"11b_ProcessComplete_failed", 11, [](QmlStandIns& s) { s.connectionListModel.progFailedList = QStringList{"S0001"}; },
         {}},
        {"12_DeviceError", 12, [](QmlStandIns& s) { s.uiState->setErrorText("connection failed\nplease try again"); },
         {}},
        {"13_CloudError", 13,
         [](QmlStandIns& s) { s.uiState->setErrorText("please check internet connection\nand try again"); }, {}},
        {"14_SoftwareUpdate", 14, [](QmlStandIns& s) { s.appLogic.downloadSoftwareProgress = 45; }, {}},
        {"14b_SoftwareUpdate_notStarted", 14,
         [](QmlStandIns& s) {
             s.appLogic.downloadSoftwareProgress = 100;
             s.appLogic.unstartedInstallerPath =
                 "/home/ann/.local/share/KIV Technologies Ltd/KIVtransfer/KIVtransfer_setup_1.0.7.0.exe";
         },
         {}},
        {"15_BatteryDisconnected", 15,
         [](QmlStandIns& s) {
             s.connectionListModel.batteryTestOK = false;
             s.connectionListModel.numBatteryDisconnected = 1;
         },
         {}},
        {"16_LoginPanel", loginPanel, {}, {}},
        // A closed port on this machine: the sign-out page fails to load at once.
        {"16b_LoginPanel_error", loginPanel,
         [](QmlStandIns& s) { s.appLogic.signoutUrl = QUrl("http://127.0.0.1:9/signout_app"); }, {}, 2500},
    };
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngine::initialize();
    QGuiApplication app(argc, argv);
    const QString wanted = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!(argc == 3 || (argc == 2 && wanted == "--list"))) {
        std::fprintf(stderr, "usage: kiv_panel_viewer SCENE PICTURE.png | --list\n");
        return 2;
    }
    if (wanted == "--list") {
        for (const Scene& scene : scenes())
            std::printf("%s\n", scene.name);
        return 0;
    }
    const auto found = std::find_if(scenes().begin(), scenes().end(), [&](const Scene& s) { return wanted == s.name; });
    if (found == scenes().end()) {
        std::fprintf(stderr, "no scene %s\n", argv[1]);
        return 2;
    }
    const Scene& scene = *found;

    QmlStandIns& standIns = QmlStandIns::fresh();
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::transparent);
    // The application's window: a quarter of the screen's height, 16:9, on a landscape screen.
    // The sign-in window: 0.45 of the screen's height, 8:7.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    int height = screen.height() < screen.width() ? screen.height() / 4 : screen.width() * 9 / 64;
    int width = screen.height() < screen.width() ? height * 16 / 9 : screen.width() / 4;
    QUrl source("qrc:/qml/KIVconnect_remote/KIVconnect_remote_main.qml");
    if (scene.panel == loginPanel) {
        height = qRound(0.45 * screen.height());
        width = qRound(1.1428572 * height);
        source = QUrl("qrc:/qml/KIVcommonQML/Panels/Login/LoginPanel.qml");
        if (scene.before)
            scene.before(standIns);
    }
    view.resize(width, height);
    view.setSource(source);
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();

    const QString picture = QString::fromLocal8Bit(argv[2]);
    const auto settle = [&] {
        QTimer::singleShot(scene.settleMs, &view, [&] {
            // Whole or not at all: a picture cut short never stands under its name.
            const QImage image = view.grabWindow();
            QSaveFile out(picture);
            if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit()) {
                std::fprintf(stderr, "cannot save the picture %s: %s\n", qPrintable(picture),
                             image.isNull() ? "the window gave none" : qPrintable(out.errorString()));
                QCoreApplication::exit(1);
                return;
            }
            std::printf("%dx%d\n", image.width(), image.height());
            QCoreApplication::exit(0);
        });
    };
    if (scene.panel == loginPanel || scene.panel == UIState_KIVtransfer::PANEL_BLANK) {
        // The blank panel is what the UI state starts with: asking for it shows nothing new.
        settle();
    } else {
        // Connected after the main QML's own handler, so this runs once the panel is built.
        QObject::connect(standIns.uiState.get(), &UIState_KIVtransfer::switchPanelRequested, &view, [&] {
            if (scene.after)
                scene.after(standIns);
        });
        QObject::connect(standIns.uiState.get(), &UIState_KIVtransfer::panelInView, &view, settle);
        QTimer::singleShot(200, &view, [&] {
            if (scene.before)
                scene.before(standIns);
            standIns.uiState->requestPanel(scene.panel);
        });
    }
    return QGuiApplication::exec();
}
