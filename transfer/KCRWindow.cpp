/*
 * Builds the window, the tray icon and the workflow controller, and afterwards turns tray clicks
 * and USB notices into showing or hiding the window. The constructor's order carries the design:
 * widgets, then logging and type registration, then the database, then the controller that takes a
 * pointer to it, and the QML scene last. A database that fails to open is logged and does not stop
 * the rest.
 */
#include "transfer/KCRWindow.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVBoxLayout>

#include "base/Log.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/exports/registerExportTypes.h"
#include "core/parse/Utilities.h"
#include "transfer/AppLogic_KIVtransfer.h"
#include "transfer/PanelWords.h"
#include "transfer/SettingsState_KIVtransfer.h"
#include "ui_common/DB/DbInitFailed.h"
#include "ui_common/Utilities/GuiWindowUtilities.h"

namespace kiv {

namespace {

constexpr const char* kIconPath = ":/qml/KIVconnect_remote/images/KIVconnect256.png";
constexpr const char* kMainQml = "qrc:/qml/KIVconnect_remote/KIVconnect_remote_main.qml";
constexpr const char* kToolTip = "KIVtransfer";
constexpr const char* kDatabaseName = "KIVtransfer.db";
constexpr const char* kBannerRule = "---------------------------------------";
constexpr const char* kToolPrefix = "KIVtransfer v";
constexpr double kWindowShare = 0.25;
constexpr double kAspectWide = 16.0 / 9.0;
constexpr double kAspectTall = 9.0 / 16.0;

}  // namespace

KCRWindow::KCRWindow(const AppPaths& appPaths, QList<LogFileInfo> errorLogs, int argc, char** argv)
    : QDialog(nullptr, Qt::FramelessWindowHint)
{
    view_ = new QQuickWidget;
    showAction_ = new QAction(tr("&Show"), this);
    connect(showAction_, &QAction::triggered, this, &QDialog::showNormal);
    quitAction_ = new QAction(tr("&Quit"), this);
    connect(quitAction_, &QAction::triggered, qApp, &QCoreApplication::quit);
    const QIcon icon(kIconPath);

    trayMenu_ = new QMenu(this);
    trayMenu_->addAction(showAction_);
    trayMenu_->addSeparator();
    trayMenu_->addAction(quitAction_);

    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setContextMenu(trayMenu_);
    trayIcon_->setIcon(icon);
    trayIcon_->setToolTip(kToolTip);
    setWindowIcon(icon);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &KCRWindow::iconActivated);

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    // The view was created without a parent; installing the layout on the dialog makes the dialog
    // its owner.
    layout->addWidget(view_);
    setLayout(layout);
    trayIcon_->setVisible(true);

    view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Together with the transparent clear colour this lets the parts that QML leaves unpainted
    // stay see-through.
    view_->setAttribute(Qt::WA_TranslucentBackground);
    view_->setClearColor(Qt::transparent);

    GuiWindowUtilities::loadFonts();
    initGlobalLocale();
    startAppLog();
    registerExportTypes();
    registerPostAnalysisTypes();
    // Comes before the controller is built, which receives the address of this manager. initDB()
    // handles the two database failures itself, so the constructor carries on after them.
    initDB(appPaths);

    controller_ = new AppLogic_KIVtransfer(&databaseManager_, appPaths);
    // The names must be known to the context before setSource() below loads the QML that uses
    // them.
    controller_->registerQmlTypes(view_->rootContext());
    connect(controller_, &AppLogic::quit, qApp, &QCoreApplication::quit);
    // A device heard during a road and taken later is shown as any arrival.
    connect(controller_, &AppLogic_KIVtransfer::waitingDeviceTaken, this, [this] {
        show();
        raise();
        activateWindow();
    });
    controller_->setErrorLogs(errorLogs);
    controller_->settings().loadSettings(appPaths);
    // Runs after loadSettings(), so that loading the saved values cannot overwrite what the
    // command line sets.
    controller_->settings().processCommandLineParams(argc, argv);

    view_->setSource(QUrl(kMainQml));
}

KCRWindow::~KCRWindow() = default;

QRect KCRWindow::placement(const QRect& available)
{
    // Worked in doubles and cut to whole pixels at the end. A work area of 1920x1040 at (0, 0)
    // gives height 260 and width 462.2, so the result is x 1457, y 780, size 462x260.
    const double w0 = available.width();
    const double h0 = available.height();
    double width = 0;
    double height = 0;
    if (w0 > h0) {
        height = h0 * kWindowShare;
        width = height * kAspectWide;
    } else {
        // Portrait, and also an exactly square area: 1080x1880 gives width 270 and height 151.9,
        // cut to 151.
        width = w0 * kWindowShare;
        height = width * kAspectTall;
    }
    // Within the work area, whose origin is not (0, 0) when a panel sits at the top or left.
    const int x = available.x() + static_cast<int>(std::trunc(w0 - width));
    const int y = available.y() + static_cast<int>(std::trunc(h0 - height));
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

void KCRWindow::startAppLog()
{
    KIVLOG(INFO) << kBannerRule;
    KIVLOG(INFO) << "Starting " << kToolPrefix << AppLogic_KIVtransfer::kSoftwareVersion;
    KIVLOG(INFO) << getProcessorBrandString();
    GuiWindowUtilities::logSystemInfo();
}

void KCRWindow::initDB(const AppPaths& appPaths)
{
    try {
        // The two strings are joined as they stand, so appDataFolder has to end with a separator
        // for the file to land inside it.
        databaseManager_.init(appPaths.appDataFolder + kDatabaseName);
    } catch (const DBManager::DbDriverFailed&) {
        KIVLOG(WARNING) << "Couldn't load db driver";
    } catch (const DbInitFailed&) {
        // Every later database operation reports its own failure; the transfer itself goes on.
        KIVLOG(WARNING) << "Couldn't initialise the database " << appPaths.appDataFolder << kDatabaseName;
    }
}

void KCRWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Single and double clicks bring the window up; other reasons, such as the right click that
    // opens the menu, are left alone.
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    show();
    raise();
    activateWindow();
}

// Only takes the icon out of the tray; it does not end the program itself.
void KCRWindow::gracefulQuit() { trayIcon_->setVisible(false); }

QImage KCRWindow::renderedPanel() const
{
    // Rendered anew from the scene, so a hidden window gives its content all the same.
    return view_->grabFramebuffer();
}

QString KCRWindow::panelWords() const
{
    // Each step may find nothing, for instance when the QML did not load or has no item named
    // "panelStack"; the answer is then an empty string.
    const QQuickItem* root = view_->rootObject();
    const auto* stack = root ? root->findChild<QQuickItem*>("panelStack") : nullptr;
    const auto* panel = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    // The qualifier is needed: inside this method the plain name would find the member function,
    // which takes no argument.
    return panel ? kiv::panelWords(*panel) : QString();
}

// Goes through the action itself, so it takes the same route as a click in the menu.
void KCRWindow::quitAsFromTray() { quitAction_->trigger(); }

void KCRWindow::deviceArrived()
{
    controller_->triggerConnection();
    show();
    raise();
    activateWindow();
}

void KCRWindow::deviceRemoved()
{
    controller_->onDeviceRemoved();
    hide();
}

}  // namespace kiv
