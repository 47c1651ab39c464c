import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    LoggerPicture {
        anchors { top: parent.top; left: parent.left }
        height: 0.56 * panel.height
    }

    Text {
        anchors { left: parent.left; bottom: bar.top; bottomMargin: bar.height * 2 }
        text: "Uploading..."
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }

    ProgressTrack {
        id: bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 0.08 * panel.height }
        value: UiState.uploadProgress
    }
}
