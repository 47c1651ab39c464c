import QtQuick 2.15
import "../../KIVcommonQML"

Item {
    Row {
        anchors.centerIn: parent
        spacing: normalTextSize

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Setting up new recording"
            color: labelTextColour
            font.family: KivStyle.bodyTextFont
            font.pixelSize: normalTextSize
        }

        KivBusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 2.5 * normalTextSize
            height: width
        }
    }
}
