import QtQuick 2.15

Item {
    id: indicator

    property bool running: true
    // A thin ring vanishes at small sizes, so small indicators use the thick one.
    property bool small: Math.min(width, height) < 32

    implicitWidth: 48
    implicitHeight: 48

    Image {
        anchors.fill: parent
        source: indicator.small ? "images/kivspinner.png" : "images/KivThinSpinner.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: indicator.running
        }
    }
}
