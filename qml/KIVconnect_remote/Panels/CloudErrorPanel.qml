import QtQuick 2.15
import "Components"

Item {
    ErrorText {
        anchors.fill: parent
    }
}
