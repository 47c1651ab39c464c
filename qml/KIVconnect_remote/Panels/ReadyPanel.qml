import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"

// The controller leaves the change to the connection screen to this panel while it shows: the
// connection goes on once the lead has gone in and the joined picture has been seen.
Item {
    id: panel

    // 0 with the lead apart, 1 with it at the logger's socket.
    property real leadProgress: 0
    property bool joined: false

    Image {
        id: logger
        x: 0.12 * panel.width
        y: 0.04 * panel.height
        width: 0.30 * panel.width
        height: 0.64 * panel.height
        source: "../images/mkiv.png"
        visible: !panel.joined
        smooth: true
        mipmap: true
    }

    Image {
        id: lead
        x: (0.55 - 0.159 * panel.leadProgress) * panel.width
        y: (0.15 - 0.05 * panel.leadProgress) * panel.height
        width: 0.35 * panel.width
        height: 0.45 * panel.height
        source: "../images/wire.png"
        visible: !panel.joined
        smooth: true
        mipmap: true
    }

    Image {
        id: joinedImage
        x: logger.x
        y: logger.y
        width: 0.621 * panel.width
        height: logger.height
        source: "../images/wire_joined.png"
        visible: panel.joined
        smooth: true
        mipmap: true
    }

    Text {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 0.28 * panel.height
        text: "Connect motiKIV to transfer recording..."
        color: labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: normalTextSize
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    NumberAnimation {
        id: connectAnimation
        target: panel
        property: "leadProgress"
        to: 1
        duration: 540
        easing.type: Easing.InOutCubic
    }

    Timer {
        id: swapTimer
        interval: 640
        onTriggered: {
            panel.joined = true
            handOverTimer.start()
        }
    }

    Timer {
        id: handOverTimer
        interval: 200
        onTriggered: AppLogic.changeToConnectionScreen()
    }

    Connections {
        target: ConnectionLogic
        function onStage0Complete() {
            connectAnimation.start()
            swapTimer.start()
        }
    }
}
