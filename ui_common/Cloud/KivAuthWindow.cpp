/*
 * Shows the login panel in a Qt Quick window and ties its life to the sign-in. finish runs when
 * the application logic reports an end, and onWindowClosed when the window closes; both unload the
 * panel. The AppLogic is only borrowed and must outlive the window.
 */
#include "ui_common/Cloud/KivAuthWindow.h"

#include <QQmlContext>

#include "ui_common/AppLogic.h"
#include "ui_common/Utilities/GuiWindowUtilities.h"

namespace kiv {

KivAuthWindow::KivAuthWindow(int width, int height, AppLogic* appLogic) : appLogic_(appLogic)
{
    setMinimumSize(QSize(200, 200));
    resize(width, height);
    setResizeMode(QQuickView::SizeRootObjectToView);
    GuiWindowUtilities::loadFonts();
    // Has to precede setSource, since the panel's bindings look up appLogic as it loads.
    rootContext()->setContextProperty("appLogic", appLogic_);
    connect(appLogic_, &AppLogic::authenticationComplete, this, &KivAuthWindow::finish);
    connect(appLogic_, &AppLogic::authenticationFailed, this, &KivAuthWindow::finish);
    // The close event's type is private to Qt Quick, so the typed connection cannot be made.
    connect(this, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(onWindowClosed()));
    appLogic_->setAuthWindowActive(true);
    setSource(QUrl(LOGIN_PANEL));
}

void KivAuthWindow::setSignoutNeeded(bool needed)
{
    signoutNeeded_ = needed;
    emit signoutNeededChanged();
}

void KivAuthWindow::finish()
{
    setSource(QUrl());
    appLogic_->setAuthWindowActive(false);
    close();
}

void KivAuthWindow::onWindowClosed()
{
    setSource(QUrl());
    appLogic_->onAuthWindowClosed();
}

}  // namespace kiv
