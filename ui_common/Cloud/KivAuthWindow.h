#pragma once
// The window in which a user of client type 0 signs in: the common login panel with a web view
// that shows the cloud's sign-out page and then its authorisation page. It closes itself once
// the application logic reports the sign-in over.

#include <QQuickView>

class QQuickCloseEvent;

namespace kiv {

class AppLogic;

class KivAuthWindow : public QQuickView {
    Q_OBJECT
    Q_PROPERTY(bool signoutNeeded READ signoutNeeded WRITE setSignoutNeeded NOTIFY signoutNeededChanged)

public:
    static constexpr const char* LOGIN_PANEL = "qrc:/qml/KIVcommonQML/Panels/Login/LoginPanel.qml";

    KivAuthWindow(int width, int height, AppLogic* appLogic);

    bool signoutNeeded() const { return signoutNeeded_; }
    // Notifies even when the value is unchanged.
    void setSignoutNeeded(bool needed);

signals:
    void signoutNeededChanged();

public slots:
    void onWindowClosed();
    void finish();

private:
    AppLogic* appLogic_;
    bool signoutNeeded_ = true;
};

}  // namespace kiv
