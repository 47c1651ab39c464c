import QtQuick 2.15
import QtQuick.Controls 2.15

// Shows one panel at a time. A replaced panel is destroyed, so a panel shown again later starts
// afresh with its own timers.
StackView {
    id: stack

    // Panels never draw outside the stack (the blank panel is larger than the window's stack).
    clip: true

    function changePanel(qmlFile) {
        if (stack.depth === 0)
            stack.push(qmlFile)
        else
            stack.replace(qmlFile)
    }

    function clearAll() {
        stack.clear()
    }

    replaceEnter: fadeIn
    pushEnter: fadeIn
    replaceExit: fadeOut
    pushExit: fadeOut

    Transition {
        id: fadeIn
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 380; easing.type: Easing.InOutQuad }
    }
    Transition {
        id: fadeOut
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 380; easing.type: Easing.OutInQuad }
    }
}
