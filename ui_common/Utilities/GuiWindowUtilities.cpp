/*
 * Registers the bundled fonts from Qt's resources and writes the operating system's details to the
 * log. Font registration needs an existing QGuiApplication, so loadFonts must run after that is
 * constructed.
 */
#include "ui_common/Utilities/GuiWindowUtilities.h"

#include <QFontDatabase>
#include <QString>
#include <QSysInfo>

#include "base/Log.h"

namespace kiv {

void GuiWindowUtilities::loadFonts()
{
    // Each entry must match the resource's file name exactly, including case.
    static const char* const fonts[] = {
        "Rubik-Black.ttf",           "Rubik-BlackItalic.ttf",     "Rubik-Bold.ttf",
        "Rubik-BoldItalic.ttf",      "Rubik-Italic.ttf",          "Rubik-Light.ttf",
        "Rubik-LightItalic.ttf",     "Rubik-Medium.ttf",          "Rubik-MediumItalic.ttf",
        "Rubik-Regular.ttf",         "OpenSans-Bold.ttf",         "OpenSans-BoldItalic.ttf",
        "OpenSans-ExtraBold.ttf",    "OpenSans-ExtraBoldItalic.ttf", "OpenSans-Italic.ttf",
        "OpenSans-Light.ttf",        "OpenSans-LightItalic.ttf",  "OpenSans-Regular.ttf",
        "OpenSans-Semibold.ttf",     "OpenSans-SemiboldItalic.ttf",
    };
    for (const char* font : fonts)
        QFontDatabase::addApplicationFont(QString(":/qml/KIVcommonQML/Fonts/") + font);
}

void GuiWindowUtilities::logSystemInfo()
{
    // LogFileInfo::read looks for the text "OS version" and keeps the last space-separated word,
    // so this wording and order must stay in step with it.
    KIVLOG(INFO) << "OS version " << QSysInfo::productVersion().toStdString();
    KIVLOG(INFO) << QSysInfo::prettyProductName().toStdString();
    KIVLOG(INFO) << QSysInfo::currentCpuArchitecture().toStdString();
}

}  // namespace kiv
