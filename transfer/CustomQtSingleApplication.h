#pragma once
// The application object, which is also the single-instance guard: constructing it sets up the
// peer; isRunning() tells a later instance that it should hand its message over and end.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kiv {

class CustomQtLocalPeer;

class CustomQtSingleApplication : public QApplication {
    Q_OBJECT
public:
    CustomQtSingleApplication(int& argc, char** argv, bool guiEnabled = true);

    bool isRunning();
    // Nobody sets one in this program; kept so a message could bring a window up.
    void setActivationWindow(QWidget* window) { activationWindow_ = window; }

public slots:
    bool sendMessage(const QString& message, int timeout = kDefaultTimeoutMs);
    void activateWindow();

signals:
    void messageReceived(const QString& message);

private:
    static constexpr int kDefaultTimeoutMs = 5000;
    CustomQtLocalPeer* peer_ = nullptr;
    QPointer<QWidget> activationWindow_;
};

}  // namespace kiv
