import QtQuick 2.15
import QtQuick.Controls 2.15

Button {
    id: link

    hoverEnabled: true
    flat: true
    font.family: KivStyle.bodyTextFont
    padding: 0

    contentItem: Text {
        text: link.text
        font: link.font
        color: !link.enabled ? "#dddddd" : link.hovered ? "#365cba" : "black"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
}
