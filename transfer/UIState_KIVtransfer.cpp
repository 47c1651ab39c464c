#include "transfer/UIState_KIVtransfer.h"

#include <string>

#include <QFileInfo>

#include "base/Log.h"

namespace kiv {

UIState_KIVtransfer::UIState_KIVtransfer()
    : panelFiles{
          {PANEL_BLANK, "../KIVcommonQML/Blank.qml"},
          {PANEL_NOT_AUTHORISED, "../KIVconnect_remote/Panels/ConnectNotAuthorised.qml"},
          {PANEL_READY, "../KIVconnect_remote/Panels/ReadyPanel.qml"},
          {PANEL_ATTEMPTING_TO_CONNECT, "../KIVconnect_remote/Panels/AttemptingToConnectPanel.qml"},
          {PANEL_CONNECTION_COMPLETE, "../KIVconnect_remote/Panels/ConnectionCompletePanel.qml"},
          {PANEL_DOWNLOAD, "../KIVconnect_remote/Panels/DownloadPanel.qml"},
          {PANEL_VERIFY, "../KIVconnect_remote/Panels/VerifyPanel.qml"},
          {PANEL_UPLOAD, "../KIVconnect_remote/Panels/UploadPanel.qml"},
          {PANEL_SETTING_UP_RECORDING, "../KIVconnect_remote/Panels/SettingUpRecordingPanel.qml"},
          {PANEL_SETUP_OPTIONS, "../KIVconnect_remote/Panels/SetupOptionsPanel.qml"},
          {PANEL_NO_SETUP, "../KIVconnect_remote/Panels/NoSetupPanel.qml"},
          {PANEL_PROCESS_COMPLETE, "../KIVconnect_remote/Panels/ProcessCompletePanel.qml"},
          {PANEL_DEVICE_ERROR, "../KIVconnect_remote/Panels/DeviceErrorPanel.qml"},
          {PANEL_CLOUD_ERROR, "../KIVconnect_remote/Panels/CloudErrorPanel.qml"},
          {PANEL_SOFTWARE_UPDATE, "../KIVconnect_remote/Panels/SoftwareUpdatePanel.qml"},
          {PANEL_BATTERY_DISCONNECTED, "../KIVconnect_remote/Panels/BatteryDisconnectedPanel.qml"},
      }
{
    panelTimer.setSingleShot(true);
    panelTimer.setInterval(kPanelSwitchDelayMs);
    connect(&panelTimer, &QTimer::timeout, this, &UIState_KIVtransfer::switchPanel);
}

void UIState_KIVtransfer::requestPanel(int panel)
{
    if (panel == requestedPanel_) {
        emit panelRequestedAgain();
        return;
    }
    // Restarting on every new request is what lets only the last of a burst through.
    panelTimer.start();
    requestedPanel_ = panel;
}

void UIState_KIVtransfer::switchPanel()
{
    panelTimer.stop();
    // A number without a panel asks QML for no file at all.
    const QString file = panelFiles.value(requestedPanel_);
    // Requests come and go within 100 ms; the log names what the window was told to show, so
    // that a report (or a screenshot taken beside the log) can be set against the screen.
    switchedPanel_ = requestedPanel_;
    switchedPanelName_ = file.isEmpty() ? std::string("none") : QFileInfo(file).completeBaseName().toStdString();
    KIVLOG(INFO) << "Showing panel " << switchedPanel_ << ": " << switchedPanelName_;
    logErrorWords();
    // Before QML hears of it: a panel that comes without a fade is in view before
    // switchPanelRequested() has reached every receiver.
    emit panelSwitched();
    emit switchPanelRequested(file);
}

void UIState_KIVtransfer::logErrorWords() const
{
    // What an error panel says is the controller's error text; the log keeps it beside the
    // panel's name, on one line.
    if (switchedPanel_ != PANEL_DEVICE_ERROR && switchedPanel_ != PANEL_CLOUD_ERROR)
        return;
    KIVLOG(INFO) << "Panel " << switchedPanel_ << " says: " << errorText_.split('\n').join(" / ").toStdString();
}

void UIState_KIVtransfer::panelShown()
{
    KIVLOG(INFO) << "Faded in panel " << switchedPanel_ << ": " << switchedPanelName_;
    emit panelInView();
}

void UIState_KIVtransfer::setSearchingText(const QString& text)
{
    searchingText_ = text;
    emit searchingTextChanged();
}

void UIState_KIVtransfer::setErrorText(const QString& text)
{
    const bool changed = text != errorText_;
    errorText_ = text;
    emit errorTextChanged();
    if (changed)
        logErrorWords();
}

void UIState_KIVtransfer::setVerifyProgress(float percent)
{
    verifyProgress_ = percent;
    emit verifyProgressChanged();
}

void UIState_KIVtransfer::setUploadProgress(float percent)
{
    uploadProgress_ = percent;
    emit uploadProgressChanged();
}

void UIState_KIVtransfer::setUpdatingConnections(bool updating)
{
    updatingConnections_ = updating;
    emit updatingConnectionsChanged();
}

void UIState_KIVtransfer::setBatteryTesting(bool testing)
{
    batteryTesting_ = testing;
    emit batteryTestingChanged();
}

void UIState_KIVtransfer::setDownloading(bool downloading)
{
    downloading_ = downloading;
    emit downloadingChanged();
}

void UIState_KIVtransfer::setBadStop(bool badStop)
{
    badStop_ = badStop;
    emit badStopChanged();
}

}  // namespace kiv
