#pragma once

// Registers the QML bundles (":/qml/KIVcommonQML", ":/qml/KIVconnect_remote" and the fonts) with
// the resource system. They are built into a static library, whose resources the linker would
// otherwise drop: call this once before the first QML file is loaded. Calling it again is harmless.
void kivInitQmlResources();
