import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    Component.onCompleted: AppLogic.startLatestSoftwareDownload()

    Column {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: normalTextSize

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Downloading software update..."
            color: labelTextColour
            font.family: KivStyle.bodyTextFont
            font.pixelSize: normalTextSize
        }

        ProgressTrack {
            width: parent.width
            value: AppLogic.downloadSoftwareProgress
            barColour: KivStyle.colourBlue
        }
    }
}
