import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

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

    Row {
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
