import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    readonly property var recording: ConnectionListModel.getRecordingInfoList(0)

    LoggerPicture {
        id: joinedImage
        anchors { top: parent.top; left: parent.left }
        height: 0.56 * panel.height
    }

    BatteryLevelItem {
        id: battery
        anchors { top: parent.top; right: parent.right }
        anchors.rightMargin: ConnectionListModel.numBatteryDisconnected > 0 ? 0.1 * panel.width : 0
        width: 0.28 * panel.width
        height: 0.5 * panel.height
        Component.onCompleted: showDevice(ConnectionListModel.get(0))
    }

    Text {
        anchors { left: parent.left; bottom: transferBar.bottom; bottomMargin: transferBar.height }
        text: "Transferring data..."
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }

    DownloadProgressBar {
        id: transferBar
        objectName: "transferBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 0.08 * panel.height }
        progress: panel.recording.downloadProgress
        totalDuration: panel.recording.duration
        complete: panel.recording.downloadState === ConnectionListModel.UI_DL_STATE_SUCCESSFUL
    }
}
