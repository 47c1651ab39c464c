import QtQuick 2.15
import QtQuick.Controls 2.15

// Shows one panel at a time. A replaced panel is destroyed, so a panel shown again later starts
// afresh with its own timers.
StackView {
    id: stack

    // Panels never draw outside the stack (the blank panel is larger than the window's stack).
    clip: true

    // Once the panel of the last changePanel has come in whole: at once when it came without a
    // transition (the first one), else when its fade-in has ended. A panel replaced while it
    // still fades in is never announced; the one that replaced it is, when its own fade ends.
    signal panelShown()

    property bool entering: false

    function changePanel(qmlFile) {
        // Cleared first: finishing a running transition within the change must not announce the
        // panel that is being replaced.
        stack.entering = false
        if (stack.depth === 0)
            stack.push(qmlFile)
        else
            stack.replace(qmlFile)
        stack.entering = true
        announceWhenIn()
    }

    function announceWhenIn() {
        if (stack.entering && !stack.busy) {
            stack.entering = false
            stack.panelShown()
        }
    }

    onBusyChanged: announceWhenIn()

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
