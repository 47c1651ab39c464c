#pragma once
// What the transfer workflow shows: the panel, texts and progress values that its QML binds.
//
// The controller asks for a panel by number; the request counts at once (every decision that
// depends on the panel showing compares requestedPanel()), while QML is told to switch 100 ms
// later. A burst of requests thus shows only its last panel, and asking again for the panel
// asked for last switches nothing, whatever QML shows at that moment: it is only told.

#include <string>

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include "ui_common/UIState.h"

namespace kiv {

class UIState_KIVtransfer : public UIState {
    Q_OBJECT
    Q_PROPERTY(QString searchingText READ searchingText WRITE setSearchingText NOTIFY searchingTextChanged)
    Q_PROPERTY(QString errorText READ errorText WRITE setErrorText NOTIFY errorTextChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress WRITE setUploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(float verifyProgress READ verifyProgress WRITE setVerifyProgress NOTIFY verifyProgressChanged)
    Q_PROPERTY(bool badStop READ badStop WRITE setBadStop NOTIFY badStopChanged)

public:
    enum Panel : int {
        PANEL_BLANK = 0,
        PANEL_NOT_AUTHORISED = 1,
        PANEL_READY = 2,
        PANEL_ATTEMPTING_TO_CONNECT = 3,
        PANEL_CONNECTION_COMPLETE = 4,
        PANEL_DOWNLOAD = 5,
        PANEL_VERIFY = 6,
        PANEL_UPLOAD = 7,
        PANEL_SETTING_UP_RECORDING = 8,
        PANEL_SETUP_OPTIONS = 9,
        PANEL_NO_SETUP = 10,
        PANEL_PROCESS_COMPLETE = 11,
        PANEL_DEVICE_ERROR = 12,
        PANEL_CLOUD_ERROR = 13,
        PANEL_SOFTWARE_UPDATE = 14,
        PANEL_BATTERY_DISCONNECTED = 15,
    };
    static constexpr int kPanelSwitchDelayMs = 100;

    UIState_KIVtransfer();

    void requestPanel(int panel);
    int requestedPanel() const { return requestedPanel_; }
    // The panel QML was last told to show: the one requested, once its switch has come.
    int switchedPanel() const { return switchedPanel_; }
    // Its name as the log gives it: the base name of its QML file ("DownloadPanel"), "none".
    QString switchedPanelName() const { return QString::fromStdString(switchedPanelName_); }

    QString searchingText() const { return searchingText_; }
    QString errorText() const { return errorText_; }
    float verifyProgress() const { return verifyProgress_; }
    float uploadProgress() const { return uploadProgress_; }
    bool updatingConnections() const { return updatingConnections_; }
    bool batteryTesting() const { return batteryTesting_; }
    bool downloading() const { return downloading_; }
    bool badStop() const { return badStop_; }

    void setSearchingText(const QString& text);
    void setErrorText(const QString& text);
    void setVerifyProgress(float percent);
    void setUploadProgress(float percent);
    void setUpdatingConnections(bool updating);
    void setBatteryTesting(bool testing);
    void setDownloading(bool downloading);
    void setBadStop(bool badStop);

    // QML tells this once the panel switched to last has come in whole (its fade-in over): the
    // log then says so, and panelInView() tells whoever follows the window in the program.
    Q_INVOKABLE void panelShown();

public slots:
    void switchPanel();

signals:
    void searchingTextChanged();
    void errorTextChanged();
    void verifyProgressChanged();
    void uploadProgressChanged();
    void updatingConnectionsChanged();
    void batteryTestingChanged();
    void downloadingChanged();
    void badStopChanged();
    // QML is about to be told to show the panel requested: switchedPanel() is now that one.
    void panelSwitched();
    // The QML file, relative to the folder of the main QML file.
    void switchPanelRequested(QString qmlFile);
    // The panel switched to last has come fully into view.
    void panelInView();
    // The panel asked for last was asked for again: nothing switches, but the controller has
    // answered with it (a plug-in turned away on the panel that shows).
    void panelRequestedAgain();
    // The controller took an answer to "Start new recording?", whoever gave it.
    void setupAnswered(bool startNew);

private:
    // "Panel N says: WORDS" when the panel QML was last told to show is an error panel.
    void logErrorWords() const;

    QMap<int, QString> panelFiles;
    QString searchingText_;
    QString errorText_;
    float verifyProgress_ = 0.0F;
    float uploadProgress_ = 0.0F;
    bool updatingConnections_ = false;
    bool batteryTesting_ = false;
    bool downloading_ = false;
    bool badStop_ = false;
    int requestedPanel_ = PANEL_BLANK;
    // The panel QML was last told to show, as the log names it.
    int switchedPanel_ = PANEL_BLANK;
    std::string switchedPanelName_ = "Blank";
    QTimer panelTimer{this};
};

}  // namespace kiv
