import QtQuick 2.15
import "../../../KIVcommonQML"

// The one look of every progress bar of the panels: a grey track filled from the left, 0 to 100.
Rectangle {
    id: track

    property real value: 0
    property color barColour: KivStyle.colourKivOrange

    implicitHeight: 0.1 * listItemSize
    radius: 2
    color: KivStyle.progressTrackColour

    Rectangle {
        width: track.width * Math.max(0, Math.min(100, track.value)) / 100
        height: track.height
        radius: track.radius
        color: track.barColour
    }
}
