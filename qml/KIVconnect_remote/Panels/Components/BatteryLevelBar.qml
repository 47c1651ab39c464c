import QtQuick 2.15

Image {
    id: bar

    property int chargeLevel: 0
    property bool notCharging: false

    function iconFile(chargeLevel, notCharging) {
        if (notCharging)
            return "BatteryIconFail.png"
        switch (chargeLevel) {
        case 3: return "BatteryIconHigh.png"
        case 2: return "BatteryIconMedium.png"
        case 1: return "BatteryIconLow.png"
        default: return "BatteryIconVeryLow.png"
        }
    }

    source: "../../images/" + iconFile(chargeLevel, notCharging)
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
