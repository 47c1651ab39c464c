import QtQuick 2.15
import "../../../KIVcommonQML"

Item {
    id: item

    property real voltage: 0
    property int chargeLevel: 0
    property bool fail: false
    // False for a logger the device list has no battery level for: the item then shows none.
    property bool hasLevel: false
    readonly property string text: !hasLevel ? "" : fail ? "unable to charge" : voltage + "V"

    // Takes the battery values of a row of the device list (ConnectionListModel.get). A logger
    // the list holds no row for (an mK3) comes as a row whose values are all undefined.
    function showDevice(row) {
        hasLevel = row !== undefined && row !== null && row.chargeCode !== undefined && row.chargeCode !== null
        voltage = hasLevel ? Math.round(row.batteryValue * 100) / 100 : 0
        chargeLevel = hasLevel ? row.chargeCode : 0
        fail = hasLevel && !row.batteryTestOK
    }

    BatteryLevelBar {
        id: bar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: 0.45 * item.height
        visible: item.hasLevel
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
