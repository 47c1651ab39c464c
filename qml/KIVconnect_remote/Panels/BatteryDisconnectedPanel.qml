import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    LoggerPicture {
        id: joinedImage
        anchors { top: parent.top; left: parent.left }
        height: 0.56 * panel.height
    }

    BatteryLevelItem {
        anchors { top: parent.top; right: parent.right }
        width: 0.28 * panel.width
        height: 0.5 * panel.height
        Component.onCompleted: showDevice(ConnectionListModel.get(0))
    }

    Text {
        anchors { left: parent.left; right: parent.right; top: joinedImage.bottom; bottom: parent.bottom }
        text: "A battery charging issue has been found.\nReplacement may be required"
        color: "red"
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.8 * normalTextSize
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
    }
}
