import QtQuick 2.15
import QtQuick.Controls 2.15

// A disabled button takes no clicks, so clicked() comes only while it is enabled.
Button {
    id: button

    hoverEnabled: true
    font.family: KivStyle.buttonFont
    leftPadding: font.pixelSize / 2
    rightPadding: font.pixelSize / 2
    topPadding: font.pixelSize / 4
    bottomPadding: font.pixelSize / 4

    contentItem: Text {
        text: button.text
        font: button.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 0.1 * button.height
        color: !button.enabled ? "#cccccc" : button.hovered ? "#E65100" : KivStyle.colourKivOrange
    }
}
