import QtQuick 2.15

// The logger pictures of the panels, sized by their height at the pictures' own proportions.
Image {
    source: "../../images/wire_joined.png"
    width: height * sourceSize.width / Math.max(1, sourceSize.height)
    smooth: true
    mipmap: true
}
