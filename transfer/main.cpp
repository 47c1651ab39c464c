// KIVtransfer: the tray application that takes a plugged-in logger through the transfer.
//
// On this system the USB serial driver is the emulated bus. With KIV_EMULATION_SCENARIO naming
// a scenario file, its loggers are plugged in and pulled out as the file says, and the window's
// road for each is followed from inside (RoadRecorder), which tells the scenario when a road has
// ended; without it the machine has no loggers. Under a scenario:
//   KIV_EMULATION_CHECK=1        only reads the scenario: exit 0 when it can be run, else 2 with
//                                the reason on standard error; nothing is started
//   KIV_EMULATION_ROADS=FOLDER   pictures of each road's panels and events.jsonl go there, and
//                                the program quits once the scenario is over, no road is open
//                                and no logger waits to be taken
//   KIV_EMULATION_WATCHED=1      a person watches the window: a road's end and the answer to
//                                "Start new recording?" wait until the panel has been seen a while

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtWebEngine/qtwebengineglobal.h>

#include "base/VF_V3_Logger.h"
#include "emulation/EmulationScenario.h"
#include "qml/KivQmlResources.h"
#include "transfer/AppLogic_KIVtransfer.h"
#include "transfer/CustomQtSingleApplication.h"
#include "transfer/KCRWindow.h"
#include "transfer/RoadRecorder.h"
#include "transfer/UsbEventFilter.h"
#include "ui_common/Utilities/AppPaths.h"
#include "ui_common/Utilities/LogScanner.h"

namespace {

constexpr const char* kAppName = "KIVtransfer";
constexpr const char* kOrganisationName = "KIV Technologies Ltd";
constexpr const char* kOrganisationDomain = "kiv-technologies.example";
constexpr const char* kAlreadyRunning = "Already running";
constexpr int kMessageTimeoutMs = 5000;
constexpr const char* kScenarioVariable = "KIV_EMULATION_SCENARIO";
constexpr const char* kCheckVariable = "KIV_EMULATION_CHECK";
constexpr const char* kRoadsVariable = "KIV_EMULATION_ROADS";
constexpr const char* kWatchedVariable = "KIV_EMULATION_WATCHED";

using kiv::emulation::EmulationScenario;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The steps of the scenario file named by the environment, if any; nullopt when it cannot be
// read, said on standard error.
std::optional<std::vector<EmulationScenario::Step>> scenarioSteps(const std::string& path)
{
    if (path.empty())
        return std::vector<EmulationScenario::Step>{};
    std::ifstream file(path);
    if (!file) {
        std::cerr << kAppName << ": cannot read the scenario " << path << "\n";
        return std::nullopt;
    }
    try {
        return EmulationScenario::parse(file);
    } catch (const EmulationScenario::BadStep& bad) {
        std::cerr << kAppName << ": scenario " << path << ", " << bad.what() << "\n";
        return std::nullopt;
    }
}

// Hands each step the scenario takes to the recorder, on the GUI thread and in the order taken:
// a plug-in reaches the recorder before the window hears of the device.
class ScenarioToRecorder : public EmulationScenario::Listener {
public:
    explicit ScenarioToRecorder(kiv::RoadRecorder& recorder) : recorder_(recorder) {}

    void plugged(int logger, std::string_view family, std::uint16_t serial) override
    {
        post([this, logger, serial, name = QString::fromUtf8(family.data(), static_cast<int>(family.size()))] {
            recorder_.loggerPlugged(logger, name, serial);
        });
    }
    void unplugged(std::uint16_t serial) override
    {
        post([this, serial] { recorder_.loggerUnplugged(serial); });
    }
    void quitAsked() override
    {
        post([this] { recorder_.quitAsked(); });
    }
    void over() override
    {
        post([this] { recorder_.scenarioOver(); });
    }

private:
    template <typename Call>
    void post(Call call)
    {
        QMetaObject::invokeMethod(&recorder_, std::move(call), Qt::QueuedConnection);
    }

    kiv::RoadRecorder& recorder_;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string scenarioPath = environment(kScenarioVariable);
    const auto steps = scenarioSteps(scenarioPath);
    if (!steps)
        return 2;
    if (environment(kCheckVariable) == "1") {
        // What a run that follows the roads needs: a logger to follow.
        if (!EmulationScenario::plugsAny(*steps)) {
            std::cerr << kAppName << ": scenario " << scenarioPath
                      << " plugs no logger in, so there is no road to follow\n";
            return 2;
        }
        return 0;
    }

    QCoreApplication::setOrganizationName(kOrganisationName);
    QCoreApplication::setOrganizationDomain(kOrganisationDomain);
    QCoreApplication::setApplicationName(kAppName);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // The web engine shares the Qt Quick view's OpenGL context; it must be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    auto app = std::make_unique<kiv::CustomQtSingleApplication>(argc, argv, true);
    if (app->isRunning())
        return app->sendMessage(kAlreadyRunning, kMessageTimeoutMs) ? 0 : 1;

    QtWebEngine::initialize();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox::critical(nullptr, QObject::tr("Systray"), QObject::tr("No system tray detected on this system."));
        return 1;
    }

    // Never destroyed: the workflow controller lives to the end of the process, and a device
    // job of its may still be using the bus when the event loop ends.
    auto* machine = new EmulationScenario;
    auto appPaths = std::make_unique<kiv::AppPaths>();
    auto logger = std::make_unique<kiv::VF_V3_Logger>();
    appPaths->setUpAppPaths(kAppName,
                            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString(),
                            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    try {
        logger->startLogging(kAppName, appPaths->commonFolder);
    } catch (const kiv::VF_V3_Logger::LogFolderFailure&) {
        // The transfer matters more than its log: run on without a log file.
    }
    kiv::LogScanner::tidyLogFolders(*appPaths);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QList<kiv::LogFileInfo> errorLogs = kiv::LogScanner::collectLatestErrorLogs(*appPaths);

    kivInitQmlResources();
    auto window = std::make_unique<kiv::KCRWindow>(*appPaths, errorLogs, argc, argv);
    auto usbEvents = std::make_unique<kiv::UsbEventFilter>(*window);
    usbEvents->registerForDeviceNotifications(window.get());
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, window.get(), &kiv::KCRWindow::gracefulQuit);

    const QRect place = kiv::KCRWindow::placement(QGuiApplication::primaryScreen()->availableGeometry());
    window->setFixedSize(place.size());
    window->move(place.topLeft());
    window->show();

    std::unique_ptr<kiv::RoadRecorder> recorder;
    std::unique_ptr<ScenarioToRecorder> toRecorder;
    if (!scenarioPath.empty()) {
        kiv::RoadRecorder::Options options;
        options.folder = QString::fromStdString(environment(kRoadsVariable));
        options.watched = environment(kWatchedVariable) == "1";
        options.quitWhenOver = !options.folder.isEmpty();
        kiv::KCRWindow& shown = *window;
        kiv::RoadRecorder::Hands hands{[&shown] { return shown.renderedPanel(); },
                                       [&shown] { shown.controller().confirmRecordingSetup(); },
                                       [&shown] { shown.quitAsFromTray(); },
                                       [&shown] { return shown.panelWords(); }};
        recorder = std::make_unique<kiv::RoadRecorder>(window->controller().uiState(), std::move(hands), options);
        recorder->listenTo(window->controller());
        QObject::connect(recorder.get(), &kiv::RoadRecorder::roadEnded, [machine](const QList<int>& loggers) {
            for (int logger : loggers)
                machine->roadEnded(logger);
        });
        toRecorder = std::make_unique<ScenarioToRecorder>(*recorder);
    }
    machine->start(*steps, toRecorder.get());

    const int result = app->exec();

    // Its steps talk to the recorder.
    machine->stop();
    toRecorder.reset();
    recorder.reset();
    usbEvents.reset();
    window.reset();
    logger.reset();
    appPaths.reset();
    app.reset();
    return result;
}
