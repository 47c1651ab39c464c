import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    property string statusText: UiState.searchingText
    property real progress: 0
    // 0 in the first layout, 1 in the second, which the panel moves to shortly after it appears.
    property real layoutProgress: 0
    property int badStopDots: 0

    // Dots after the searching text, and the progress, for stages 1 to 8. Stage 0 (a connection
    // starting over) keeps the text and puts the progress back to 0.
    readonly property var stageDots: [0, 1, 2, 3, 0, 1, 2, 3]
    readonly property var stageProgress: [10, 50, 60, 70, 80, 85, 90, 100]

    function dots(count) {
        return "...".substring(0, count)
    }

    function showStage(stage) {
        if (stage === 0) {
            progress = 0
            return
        }
        // From stage 4 on, a bad stop keeps the locating text in place.
        if (stage < 4 || !UiState.badStop)
            statusText = UiState.searchingText + dots(stageDots[stage - 1])
        progress = stageProgress[stage - 1]
        if (stage === 1)
            climbTimer.start()
        else if (stage === 2)
            climbTimer.stop()
        else if (stage === 4) {
            battery.showDevice(ConnectionListModel.get(0))
            battery.visible = true
        }
    }

    function lerp(from, to) {
        return from + (to - from) * layoutProgress
    }

    LoggerPicture {
        id: joinedImage
        height: panel.lerp(0.58, 0.5) * panel.height
        x: panel.lerp((panel.width - width) / 2, 0.15 * panel.width)
        y: 0.04 * panel.height
    }

    Text {
        id: status
        x: panel.lerp((panel.width - width) / 2, 0)
        y: panel.lerp(0.66, 0.58) * panel.height
        text: panel.statusText
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
    }

    BatteryLevelItem {
        id: battery
        objectName: "battery"
        anchors { top: parent.top; right: parent.right }
        width: 0.28 * panel.width
        height: 0.5 * panel.height
        visible: false
    }

    ProgressTrack {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 0.08 * panel.height }
        value: panel.progress
        opacity: panel.layoutProgress
    }

    Timer {
        interval: 800
        running: true
        onTriggered: layoutAnimation.start()
    }

    NumberAnimation {
        id: layoutAnimation
        target: panel
        property: "layoutProgress"
        to: 1
        duration: 420
        easing.type: Easing.InOutQuad
    }

    // Keeps the bar moving while the serial ports open, which can take a while.
    Timer {
        id: climbTimer
        interval: 300
        repeat: true
        onTriggered: {
            if (panel.progress < 40)
                panel.progress += 1
        }
    }

    Timer {
        interval: 800
        repeat: true
        running: UiState.badStop
        onTriggered: {
            panel.statusText = "Please wait, locating end of recording" + panel.dots(panel.badStopDots)
            panel.badStopDots = (panel.badStopDots + 1) % 4
        }
    }

    Connections {
        target: ConnectionLogic
        function onStage0Complete() { panel.showStage(0) }
        function onStage1Complete() { panel.showStage(1) }
        function onStage2Complete() { panel.showStage(2) }
        function onStage3Complete() { panel.showStage(3) }
        function onStage4Complete() { panel.showStage(4) }
        function onStage5Complete() { panel.showStage(5) }
        function onStage6Complete() { panel.showStage(6) }
        function onStage7Complete() { panel.showStage(7) }
        function onStage8Complete() { panel.showStage(8) }
    }
}
