import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"

Item {
    Text {
        anchors.fill: parent
        text: UiState.errorText
        color: KivStyle.bodyTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
