/*
 * Hands the single-instance questions to the peer, which is a child of the application, and passes
 * the peer's messages on as the application's own signal.
 */
#include "transfer/CustomQtSingleApplication.h"

#include "transfer/CustomQtLocalPeer.h"

namespace kiv {

CustomQtSingleApplication::CustomQtSingleApplication(int& argc, char** argv, bool guiEnabled)
    : QApplication(argc, argv, guiEnabled), peer_(new CustomQtLocalPeer(this))
{
    connect(peer_, &CustomQtLocalPeer::messageReceived, this, &CustomQtSingleApplication::messageReceived);
}

bool CustomQtSingleApplication::isRunning() { return peer_->isClient(); }

bool CustomQtSingleApplication::sendMessage(const QString& message, int timeout)
{
    return peer_->sendMessage(message, timeout);
}

void CustomQtSingleApplication::activateWindow()
{
    // The QPointer also turns null when the window is deleted elsewhere.
    if (!activationWindow_)
        return;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    activationWindow_->setWindowState(activationWindow_->windowState() & ~Qt::WindowMinimized);
    activationWindow_->raise();
    activationWindow_->activateWindow();
}

}  // namespace kiv
