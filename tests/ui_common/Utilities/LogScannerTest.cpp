/*
 * Exercises the reading of log files and the tidying of log folders on files made by the
 * TestLogFiles helpers. LogFileInfo is tested first, on one file and on version numbers;
 * LogScanner then works on whole folders laid out by AppPaths. File ages are set explicitly
 * through writeLog, so the order by time does not depend on how fast the test runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Utilities/TestLogFiles.h"
#include "ui_common/Utilities/AppPaths.h"
#include "ui_common/Utilities/LogScanner.h"

using namespace kiv;
using kiv::test::logEntry;
using kiv::test::logText;
using kiv::test::TempFolder;
using kiv::test::writeLog;
namespace fs = std::filesystem;

namespace {

TEST(LogFileInfoTest, ReadsBannerWarningsAndStackDumps)
{
    TempFolder folder;
    // Three errors among five entries: the level decides before the text does, so STACKDUMP inside
    // a WARNING counts as a warning, giving two warnings and one dump.
    const std::string body = logEntry("INFO", "two above the dump") + logEntry("INFO", "one above") +
                             logEntry("WARNING", "Device X connection failed") + logEntry("INFO", "STACKDUMP signal 11") +
                             logEntry("WARNING", "a STACKDUMP in a warning");
    const auto file = writeLog(folder.path() / "KIVtransfer.g3log.1.log", logText("KIVtransfer", "1.0.6.19", body), 1);

    LogFileInfo info;
    info.parse(QString::fromStdString(file.string()));
    EXPECT_EQ(info.getTool(), "KIVtransfer");
    EXPECT_EQ(info.getVersion(), "1.0.6.19");
    EXPECT_EQ(info.getOsVersion(), "12");
    EXPECT_FALSE(info.isFromPreviousVersion());
    ASSERT_EQ(info.getNumErrors(LogFileInfo::WARNING_ERROR), 2);
    ASSERT_EQ(info.getNumErrors(LogFileInfo::STACKDUMP_ERROR), 1);
    // The dump's text opens with its own entry and ends with the one logged just before it. Forty
    // characters cover the time, the level and "STACKD".
    EXPECT_THAT(info.getErrorText(2, 0).toStdString(),
                testing::AllOf(testing::StartsWith(logEntry("INFO", "STACKDUMP signal 11").substr(0, 40)),
                               testing::EndsWith("one above")));

    LogFileInfo first;
    // Reading stops at the first of the three errors.
    first.parseToFirstError(QString::fromStdString(file.string()));
    EXPECT_EQ(first.getTotalErrors(), 1);

    EXPECT_THROW(info.setPath(QString::fromStdString((folder.path() / "missing.log").string())),
                 LogFileInfo::InvalidFile);
    // The file exists and has a good banner; it is refused for its ending alone, which is matched
    // by case.
    const auto upper = writeLog(folder.path() / "upper.LOG", logText("KIVtransfer", "1", ""), 1);
    EXPECT_THROW(info.setPath(QString::fromStdString(upper.string())), LogFileInfo::InvalidFile);
}

TEST(LogFileInfoTest, SiblingToolsOlderThanTheirReferenceArePreviousVersions)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"KIVconnect", "8.11.5.92", true},   {"KIVconnect", "8.11.5.93", false}, {"KIVanalysis", "8.11.5.63", true},
        {"KIVbatch", "8.10.12.56", false},   {"KIVbatch", "8.9", true},          {"KIVtransfer", "0.0.1", false},
    };
    for (const auto& [tool, version, previous] : cases)
        EXPECT_EQ(LogFileInfo::isPreviousVersion(tool, version), previous) << tool << " " << version;
}

TEST(LogScannerTest, StartUpTidiesTheLogFolders)
{
    TempFolder root;
    AppPaths paths;
    paths.setUpAppPaths("KIVtransfer", (root.path() / "data/KIVtransfer").string(), (root.path() / "docs").string());
    const fs::path logs = paths.logsFolder;
    const fs::path errorLogs = paths.errorLogsFolder;
    const std::string warning = logEntry("WARNING", "Failed to write key");

    // After tidying, stays tells whether the file is still in the logs folder, and copied whether
    // its name is found in the error logs folder.
    struct Case {
        const char* file;
        std::string text;
        bool stays;
        bool copied;
    };
    // Only logs with a KIVtransfer banner are cleared away, and of those only the ones with a
    // warning are kept as copies. A log without a banner or from a sibling tool stays put, even
    // with a warning in it.
    const Case cases[] = {
        {"with-warning.log", logText("KIVtransfer", "1.0.6.19", warning), false, true},
        {"quiet.log", logText("KIVtransfer", "1.0.6.19", logEntry("INFO", "fine")), false, false},
        {"no-banner.log", logEntry("INFO", "cut short") + warning, true, false},
        {"sibling.log", logText("KIVconnect", "8.11.5.99", warning), true, false},
        {"sub/nested.log", logText("KIVtransfer", "1.0.6.19", warning), false, true},
        {"already-copied.log", logText("KIVtransfer", "1.0.6.19", warning), false, true},
    };
    // Put there beforehand with a different text, since the mere presence of the file could not
    // show whether it was overwritten.
    writeLog(errorLogs / "already-copied.log", "the earlier copy", 30);
    int minutes = 10;
    for (const Case& c : cases)
        writeLog(logs / c.file, c.text, minutes++);

    LogScanner::tidyLogFolders(paths);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(fs::exists(logs / c.file), c.stays);
        // Copies land flat in the error logs folder: sub/nested.log becomes nested.log.
        EXPECT_EQ(fs::exists(errorLogs / fs::path(c.file).filename()), c.copied);
    }
    // A copy from an earlier start is not overwritten.
    EXPECT_EQ(kiv::test::readFile(errorLogs / "already-copied.log"), "the earlier copy");
}

TEST(LogScannerTest, TheFourNewestErrorLogsAreCollectedNewestFirst)
{
    TempFolder root;
    AppPaths paths;
    paths.setUpAppPaths("KIVtransfer", (root.path() / "data/KIVtransfer").string(), (root.path() / "docs").string());
    // The number is also the age in minutes, so e1 is the newest and e6 the oldest; e5 and e6 must
    // drop out.
    for (int i = 1; i <= 6; ++i)
        writeLog(fs::path(paths.errorLogsFolder) / ("e" + std::to_string(i) + ".log"),
                 logText("KIVtransfer", "1.0.6.19", logEntry("WARNING", "w" + std::to_string(i))), i);

    kiv::log::ScopedObserver log;
    const QList<LogFileInfo> latest = LogScanner::collectLatestErrorLogs(paths);
    ASSERT_EQ(latest.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(latest[i].getPath().endsWith("e" + QString::number(i + 1) + ".log"));
    // The count logged is of all files found, not of the four handed back.
    EXPECT_TRUE(log.contains("6 error log files found"));
    EXPECT_TRUE(log.contains("0 from previous software versions"));
}

}  // namespace
