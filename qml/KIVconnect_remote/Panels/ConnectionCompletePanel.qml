import QtQuick 2.15
import "../../KIVcommonQML"

Item {
    Text {
        anchors.centerIn: parent
        text: "Connection complete"
        color: KivStyle.bodyTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }
}
