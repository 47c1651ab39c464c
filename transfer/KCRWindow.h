#pragma once
// The program's only window: a small frameless dialog that is all QML view, with the tray icon
// and its menu. Its constructor assembles the application once folders and logging exist. It
// hears the USB notices: a device arrival starts a connection and brings the window up, a
// removal hides it.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include "transfer/ApplicationWindowUsbEventListener.h"
#include "ui_common/DB/DBManager.h"
#include "ui_common/Utilities/AppPaths.h"
#include "ui_common/Utilities/LogFileInfo.h"

class QAction;
class QMenu;
class QQuickWidget;

namespace kiv {

class AppLogic_KIVtransfer;

class KCRWindow : public QDialog, public ApplicationWindowUsbEventListener {
    Q_OBJECT
public:
    KCRWindow(const AppPaths& appPaths, QList<LogFileInfo> errorLogs, int argc, char** argv);
    ~KCRWindow() override;

    // The window's fixed size and place in the bottom-right corner of the work area `available`:
    // a quarter of its height (landscape) or of its width (portrait), at 16:9.
    static QRect placement(const QRect& available);

    void deviceArrived() override;
    void deviceRemoved() override;

    AppLogic_KIVtransfer& controller() { return *controller_; }
    // The window's content as it renders it now, shown or hidden.
    QImage renderedPanel() const;
    // What the panel it shows now says (PanelWords.h).
    QString panelWords() const;
    // What "&Quit" in the tray menu does.
    void quitAsFromTray();

public slots:
    void gracefulQuit();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

private:
    void startAppLog();
    void initDB(const AppPaths& appPaths);

    // Declared first: built before anything else, gone before the dialog's children.
    DBManager databaseManager_;
    QQuickWidget* view_ = nullptr;
    QAction* showAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;

    // The workflow controller lives as long as the process, never deleted here: QML holds its
    // objects as singletons, and the engine may still reach them while the window is torn down.
    AppLogic_KIVtransfer* controller_ = nullptr;
};

}  // namespace kiv
