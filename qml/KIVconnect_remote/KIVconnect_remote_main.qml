import QtQuick 2.15
import QtQuick.Window 2.15
import QtWebEngine 1.10
import KIVtech.singletons 1.0
import "../KIVcommonQML"
import "Panels/Components"

Rectangle {
    id: root

    // Read by name by the panels, which are created inside this file's context.
    property real normalTextSize: 0.103 * panelStack.height
    property real listItemSize: 0.18 * root.height
    property real defaultMargin: 0.04 * root.height
    property real mainPageMargin: 1.5 * defaultMargin
    property color labelTextColour: "#696969"
    property bool shrinkContentWidth: root.height / 9 > root.width / 16

    color: "white"
    border.color: "#444444"
    border.width: 0.25 * Screen.pixelDensity

    // Signs in without showing the cloud's page: the view stays covered. Once the page of a sign-in
    // attempt has loaded the view lets go of its address, so that nothing reloads it; every new
    // attempt publishes a new authUrl, which the view takes up again (a failed sign-in is retried
    // on the next plug-in and must reach the cloud).
    WebEngineView {
        id: authView
        objectName: "authView"
        property bool followsAuthUrl: true
        x: defaultMargin
        y: defaultMargin
        width: 100
        height: 100
        url: followsAuthUrl ? AppLogic.authUrl : ""
        onLoadingChanged: {
            if (loadRequest.status === WebEngineView.LoadSucceededStatus)
                followsAuthUrl = false
        }
    }
    Connections {
        target: AppLogic
        function onAuthUrlChanged() {
            authView.followsAuthUrl = true
        }
    }
    Rectangle {
        x: defaultMargin
        y: defaultMargin
        width: 150
        height: 150
        color: "white"
    }

    TransferTopBar {
        id: topBar
        anchors { top: parent.top; left: parent.left; right: parent.right; margins: defaultMargin / 2 }
        height: 0.13 * root.height
        appText: "transfer"
    }

    Item {
        id: contentArea
        anchors {
            top: topBar.bottom; bottom: parent.bottom; left: parent.left; right: parent.right
            topMargin: defaultMargin; bottomMargin: defaultMargin
            leftMargin: mainPageMargin; rightMargin: mainPageMargin
        }

        // The panels are laid out for 16:7. The largest such box that fits the area: a window a
        // little wider than 16:9 (rounding of the window size) would otherwise give a stack as high
        // as the area and wider than it.
        KivPanelStack {
            id: panelStack
            objectName: "panelStack"
            anchors.centerIn: parent
            width: Math.min(contentArea.width, contentArea.height * 16 / 7)
            height: width * 7 / 16
            onPanelShown: UiState.panelShown()
        }
    }

    Connections {
        target: UiState
        function onSwitchPanelRequested(qmlFile) {
            panelStack.changePanel(Qt.resolvedUrl(qmlFile))
        }
    }

    Timer {
        id: authCheckTimer
        interval: 1000
        onTriggered: AppLogic.checkAuth()
    }

    Component.onCompleted: {
        AppLogic.changeToReadyPanel()
        authCheckTimer.start()
    }
}
