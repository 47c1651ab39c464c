import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../../KIVcommonQML"

// The error panels' one look: the controller's error text, centred in the space it is given.
Text {
    text: UiState.errorText
    color: KivStyle.bodyTextColour
    font.family: KivStyle.bodyTextFont
    font.pixelSize: normalTextSize
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
