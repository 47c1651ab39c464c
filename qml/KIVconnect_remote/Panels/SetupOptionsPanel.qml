import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    readonly property var recording: ConnectionListModel.getRecordingInfoList(0)

    LoggerPicture {
        anchors { top: parent.top; left: parent.left }
        height: 0.56 * panel.height
    }

    BatteryLevelItem {
        anchors { top: parent.top; right: parent.right }
        width: 0.28 * panel.width
        height: 0.5 * panel.height
        Component.onCompleted: showDevice(ConnectionListModel.get(0))
    }

    // A recording downloaded before that nothing here can read as it was made: it is not
    // downloaded again here, and a new recording replaces it only if the user says so.
    Text {
        objectName: "notDownloadedAgainText"
        anchors { left: parent.left; right: parent.right; bottom: choices.top; bottomMargin: 0.03 * panel.height }
        visible: panel.recording !== null && panel.recording.recordingUnvouched === true
        text: "This recording was downloaded before, and this computer cannot tell how it was made, so it is "
              + "not downloaded again here. To download it again, connect the device to the computer that "
              + "downloaded it; or start a new recording to replace it."
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.7 * normalTextSize
        wrapMode: Text.WordWrap
    }

    Row {
        id: choices
        anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 0.04 * panel.height }
        spacing: 1.5 * normalTextSize

        KivButton {
            objectName: "startButton"
            text: "Start new recording?"
            font.pixelSize: normalTextSize
            onClicked: AppLogic.confirmRecordingSetup()
        }

        KivTextLink {
            objectName: "noLink"
            anchors.verticalCenter: parent.verticalCenter
            text: "No"
            font.pixelSize: normalTextSize
            onClicked: AppLogic.noRecordingSetup()
        }
    }
}
