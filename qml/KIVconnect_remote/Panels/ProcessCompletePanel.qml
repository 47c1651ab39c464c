import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    // The outcome is read once, when the panel is built.
    property bool setupFailed: false
    property string resultText: ""
    // Ticks of 100 ms: the joined picture for 10 ticks, then the flashing one for 3.
    property int flashTick: 0
    readonly property string flashImage: SettingsState.recordingStartCondition === 1
                                         ? "mkiv_flash.png" : "MkFaceFlatBlackWhiteOrangeFlash.png"

    Component.onCompleted: {
        setupFailed = ConnectionListModel.progFailedList.length > 0
                || ConnectionListModel.progFailedBatteryList.length > 0
        const unconfirmed = ConnectionListModel.progUnconfirmedList
        if (!setupFailed && unconfirmed.length === 0)
            resultText = "Remove the device to complete recording setup\nPlease charge for 2 hours before use"
        else if (!setupFailed)
            resultText = "Remove the device to complete recording setup\n"
                    + (ConnectionListModel.numDetected > 1
                       ? "The setup of " + unconfirmed.join(", ") + " could not be confirmed"
                       : "The setup could not be confirmed")
                    + "; to be sure, set it up again\nPlease charge for 2 hours before use"
        else if (ConnectionListModel.numDetected > 1)
            resultText = "Setup failed for the following devices\nPlease remove all devices and retry\n"
        else
            resultText = "Setup failed \nPlease remove the device and retry"
    }

    LoggerPicture {
        id: loggerImage
        objectName: "flashingLogger"
        anchors { top: parent.top; left: parent.left }
        height: 0.56 * panel.height
        source: "../images/" + (panel.flashTick < 10 ? "wire_joined.png" : panel.flashImage)
        visible: !panel.setupFailed
    }

    BatteryLevelItem {
        anchors { top: parent.top; right: parent.right }
        width: 0.28 * panel.width
        height: 0.5 * panel.height
        Component.onCompleted: showDevice(ConnectionListModel.get(0))
    }

    // On a failure the picture stays hidden and the text takes the lower part of the panel, clear
    // of the battery indicator.
    Text {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: panel.height - loggerImage.height
        text: panel.resultText
        color: panel.setupFailed ? "red" : labelTextColour
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.8 * normalTextSize
        wrapMode: Text.WordWrap
        horizontalAlignment: panel.setupFailed ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: panel.flashTick = (panel.flashTick + 1) % 13
    }
}
