import QtQuick 2.15
import "../../../KIVcommonQML"

Item {
    id: bar

    property real progress: 0
    // Seconds of recording.
    property real totalDuration: 0
    property bool failed: false
    property bool ignore: false
    property bool complete: false
    property bool connectionError: false

    // Recomputed when the progress or a flag changes, not when only the duration does: the text
    // stays empty until the first of those changes after the bar was built.
    property string text: ""
    property bool built: false
    Component.onCompleted: built = true

    // Halves round upwards (Math.round), as the totals and parts are shown to one decimal.
    function transferText(progress, seconds, failed, ignore, complete, connectionError) {
        if (failed)
            return "transfer failed"
        if (ignore)
            return "no download"
        if (connectionError)
            return "not connected"
        var days = Math.round(10 * seconds / 86400) / 10
        var hours = Math.round(10 * seconds / 3600) / 10
        if (complete)
            return days > 1 ? days + " days" : hours + " hours"
        if (days > 1)
            return Math.round(10 * progress / 100 * days) / 10 + " / " + days + " days"
        return Math.round(10 * progress / 100 * hours) / 10 + " / " + hours + " hours"
    }

    function refreshText() {
        if (built)
            text = transferText(progress, totalDuration, failed, ignore, complete, connectionError)
    }

    onProgressChanged: refreshText()
    onFailedChanged: refreshText()
    onIgnoreChanged: refreshText()
    onCompleteChanged: refreshText()
    onConnectionErrorChanged: refreshText()

    implicitHeight: label.implicitHeight + track.implicitHeight

    Text {
        id: label
        anchors { right: parent.right; bottom: track.top; bottomMargin: track.height }
        text: bar.text
        color: KivStyle.greyBodyText
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.8 * normalTextSize
    }

    ProgressTrack {
        id: track
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        value: bar.progress
        barColour: KivStyle.colourBlue
    }
}
