import QtQuick 2.15
import QtWebEngine 1.10
import KIVtech.singletons 1.0
import "../.."

// The sign-in window's content: signs the last user out of the cloud's pages first, so the
// sign-in page never continues an old session, then shows the sign-in page.
Rectangle {
    id: panel

    property bool signoutNeeded: true

    color: "white"

    WebEngineView {
        id: webView
        objectName: "loginView"
        anchors.fill: parent
        url: panel.signoutNeeded ? AppLogic.signoutUrl : AppLogic.authUrl
        onLoadingChanged: {
            if (loadRequest.status === WebEngineView.LoadSucceededStatus) {
                if (panel.signoutNeeded)
                    panel.signoutNeeded = false
                else
                    busy.visible = false
            } else if (loadRequest.status === WebEngineView.LoadFailedStatus) {
                errorView.visible = true
                busy.visible = false
                AppLogic.notifyFailedSignIn()
            }
        }
    }

    Rectangle {
        id: errorView
        objectName: "errorView"
        anchors.fill: parent
        visible: false
        color: "white"

        Column {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 0.1 * panel.width }
            spacing: 0.04 * panel.height

            Text {
                width: parent.width
                text: "Sign in error"
                color: KivStyle.colourKivOrange
                font.family: KivStyle.headingFont
                font.pixelSize: 0.06 * panel.height
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                width: parent.width
                text: "Couldn't connect to the server. Please check your internet connection or firewall settings.\n\nOffline mode is enabled"
                color: KivStyle.greyBodyText
                font.family: KivStyle.bodyTextFont
                font.pixelSize: 0.04 * panel.height
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    KivBusyIndicator {
        id: busy
        objectName: "busy"
        anchors.centerIn: parent
        width: 0.5 * panel.height
        height: width
        z: 1
        running: visible

        Text {
            anchors.centerIn: parent
            text: "Signing in..."
            color: KivStyle.greyBodyText
            font.family: KivStyle.bodyTextFont
            font.pixelSize: 0.1 * parent.height
        }
    }
}
