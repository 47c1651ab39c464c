// KIVtransfer: the tray application that takes a plugged-in logger through the transfer.
//
// On this system the USB serial driver is the emulated bus. With KIV_EMULATION_SCENARIO naming
// a scenario file, its loggers are plugged in and pulled out as the file says; without it the
// machine has no loggers. A scenario whose steps wait for a road to end learns of each end in
// the folder KIV_EMULATION_ROAD_ENDS names, from whoever watches the window's log.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtWebEngine/qtwebengineglobal.h>

#include "base/VF_V3_Logger.h"
#include "emulation/EmulationScenario.h"
#include "qml/KivQmlResources.h"
#include "transfer/CustomQtSingleApplication.h"
#include "transfer/KCRWindow.h"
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
constexpr const char* kRoadEndsVariable = "KIV_EMULATION_ROAD_ENDS";

std::string roadEndsFolder()
{
    const char* folder = std::getenv(kRoadEndsVariable);
    return folder ? folder : "";
}

// The steps of the scenario file named by the environment, if any; nullopt when it cannot be read.
std::optional<std::vector<kiv::emulation::EmulationScenario::Step>> scenarioSteps()
{
    const char* path = std::getenv(kScenarioVariable);
    if (!path || !*path)
        return std::vector<kiv::emulation::EmulationScenario::Step>{};
    std::ifstream file(path);
    if (!file) {
        std::cerr << kAppName << ": cannot read the scenario " << path << "\n";
        return std::nullopt;
    }
    try {
        auto steps = kiv::emulation::EmulationScenario::parse(file);
        if (kiv::emulation::EmulationScenario::waitsForRoads(steps) && roadEndsFolder().empty()) {
            std::cerr << kAppName << ": scenario " << path << " waits for roads to end, and " << kRoadEndsVariable
                      << " names no folder where their ends are told\n";
            return std::nullopt;
        }
        return steps;
    } catch (const kiv::emulation::EmulationScenario::BadStep& bad) {
        std::cerr << kAppName << ": scenario " << path << ", " << bad.what() << "\n";
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const auto steps = scenarioSteps();
    if (!steps)
        return 2;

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
    auto* machine = new kiv::emulation::EmulationScenario;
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
    machine->start(*steps, roadEndsFolder());

    const int result = app->exec();

    machine->stop();
    usbEvents.reset();
    window.reset();
    logger.reset();
    appPaths.reset();
    app.reset();
    return result;
}
