import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../../KIVcommonQML"

Rectangle {
    id: bar

    property string appText

    color: KivStyle.colourKivOrange

    Text {
        anchors { left: parent.left; leftMargin: 0.3 * bar.height; verticalCenter: parent.verticalCenter }
        text: "<b>KIV</b>" + bar.appText
        textFormat: Text.RichText
        color: "white"
        font.family: KivStyle.headingFont
        font.pixelSize: 0.7 * bar.height
    }

    Text {
        anchors { right: parent.right; rightMargin: 0.3 * bar.height; verticalCenter: parent.verticalCenter }
        text: "v" + AppLogic.softwareVersion
        color: "white"
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.4 * bar.height
    }
}
