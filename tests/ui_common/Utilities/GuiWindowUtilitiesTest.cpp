/*
 * Captures what GuiWindowUtilities::logSystemInfo logs, writes it to a file in the log format and
 * has LogFileInfo parse it, so that writer and reader cannot drift apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSysInfo>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Utilities/TestLogFiles.h"
#include "ui_common/Utilities/GuiWindowUtilities.h"
#include "ui_common/Utilities/LogFileInfo.h"

using namespace kiv;

namespace {

// The banner as the main window writes it, read back by the log scanner.
TEST(GuiWindowUtilitiesTest, TheScannerFindsTheSystemLinesBelowTheBanner)
{
    // Must exist before the first line is logged, or the banner is missed.
    kiv::log::ScopedObserver log;
    KIVLOG(INFO) << "Starting KIVtransfer v1.0.6.19";
    KIVLOG(INFO) << "Some CPU";
    GuiWindowUtilities::logSystemInfo();
    std::string text;
    for (const std::string& line : log.texts())
        text += kiv::test::logEntry("INFO", line);
    // Two lines logged here and three by logSystemInfo; the scanner depends on this layout.
    ASSERT_EQ(log.texts().size(), 5u);

    kiv::test::TempFolder folder;
    const auto file = kiv::test::writeLog(folder.path() / "run.log", text, 1);
    LogFileInfo info;
    info.parse(QString::fromStdString(file.string()));
    EXPECT_EQ(info.getTool(), "KIVtransfer");
    EXPECT_EQ(info.getOsVersion(), QSysInfo::productVersion());
}

}  // namespace
