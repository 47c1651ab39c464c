pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property string headingFont: Qt.platform.os === "osx" ? "Helvetica Neue" : "Arial"
    readonly property string bodyTextFont: headingFont
    readonly property string buttonFont: headingFont

    readonly property color bodyTextColour: "#FF9800"
    readonly property color greyBodyText: "#bb111111"

    readonly property color colourKivOrange: colourKivOrange500
    readonly property color colourKivOrange50: "#FFF3E0"
    readonly property color colourKivOrange100: "#FFE0B2"
    readonly property color colourKivOrange200: "#FFCC80"
    readonly property color colourKivOrange300: "#FFB74D"
    readonly property color colourKivOrange400: "#FFA726"
    readonly property color colourKivOrange500: "#FF9800"
    readonly property color colourKivOrange600: "#FB8C00"
    readonly property color colourKivOrange700: "#F57C00"
    readonly property color colourKivOrange800: "#EF6C00"
    readonly property color colourKivOrange900: "#E65100"
    readonly property color colourBlue: "#039be5"

    // Every progress bar of the panels is drawn on this track.
    readonly property color progressTrackColour: "#e6e6e6"
}
