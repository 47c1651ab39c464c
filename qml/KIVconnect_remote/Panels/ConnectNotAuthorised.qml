import QtQuick 2.15
import "../../KIVcommonQML"

Item {
    id: panel

    Item {
        id: emptyArea
        anchors.centerIn: parent
        width: panel.width / 2
        height: panel.height / 2
    }

    Text {
        anchors { top: emptyArea.bottom; topMargin: defaultMargin; horizontalCenter: parent.horizontalCenter }
        text: "Sign In Required"
        color: "#7f7f7f"
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }
}
