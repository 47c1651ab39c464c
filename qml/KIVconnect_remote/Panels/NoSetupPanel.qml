import QtQuick 2.15
import "../../KIVcommonQML"

Item {
    id: panel

    Image {
        id: joinedImage
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        height: 0.6 * panel.height
        width: height * sourceSize.width / Math.max(1, sourceSize.height)
        source: "../images/wire_joined.png"
        smooth: true
        mipmap: true
    }

    Text {
        anchors { top: joinedImage.bottom; topMargin: 0.08 * panel.height; horizontalCenter: parent.horizontalCenter }
        text: "Please remove device"
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }
}
