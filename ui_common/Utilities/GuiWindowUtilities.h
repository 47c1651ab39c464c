#pragma once
// What every window of the program does before it loads its QML: the application fonts; and the
// system lines of the start banner.

namespace kiv {

class GuiWindowUtilities {
public:
    GuiWindowUtilities() = delete;

    // Registers the fonts of the common QML bundle; a font that cannot be registered is skipped.
    static void loadFonts();
    // "OS version " and the product version first: the log scanner finds a run's system there,
    // two lines below the "Starting" banner.
    static void logSystemInfo();
};

}  // namespace kiv
