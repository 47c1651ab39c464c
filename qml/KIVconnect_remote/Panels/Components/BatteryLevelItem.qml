import QtQuick 2.15
import "../../../KIVcommonQML"

Item {
    id: item

    property real voltage: 0
    property int chargeLevel: 0
    property bool fail: false
    readonly property string text: fail ? "unable to charge" : voltage + "V"

    // Takes the battery values of a row of the device list (ConnectionListModel.get).
    function showDevice(row) {
        voltage = Math.round(row.batteryValue * 100) / 100
        chargeLevel = row.chargeCode
        fail = !row.batteryTestOK
    }

    BatteryLevelBar {
        id: bar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: 0.45 * item.height
        chargeLevel: item.chargeLevel
        notCharging: item.fail
    }

    Text {
        anchors { top: bar.bottom; topMargin: 0.05 * item.height; left: parent.left; right: parent.right; bottom: parent.bottom }
        text: item.text
        color: KivStyle.greyBodyText
        font.family: KivStyle.bodyTextFont
        font.pixelSize: 0.8 * normalTextSize
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignTop
    }
}
