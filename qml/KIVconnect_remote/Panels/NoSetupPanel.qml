import QtQuick 2.15
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    LoggerPicture {
        id: joinedImage
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        height: 0.6 * panel.height
    }

    Text {
        anchors { top: joinedImage.bottom; topMargin: 0.08 * panel.height; horizontalCenter: parent.horizontalCenter }
        text: "Please remove device"
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }
}
