#pragma once
// Finds the program's log files of earlier runs that hold warnings or stack dumps: they are kept
// as error logs for upload, and the rest of the old logs are tidied away at start-up.

#include <map>

#include <QDateTime>
#include <QList>
#include <QString>

#include "ui_common/Utilities/AppPaths.h"
#include "ui_common/Utilities/LogFileInfo.h"

namespace kiv {

class LogScanner {
public:
    static constexpr int LATEST_ERROR_LOGS = 4;

    // The log files of `toolName` below `folder`, by modification time; other tools' are left out.
    void scanLogs(const QString& toolName, const QString& folder, bool firstErrorOnly);
    // Copies every scanned log with errors into `folder` (which ends in "/"); an existing copy stays.
    void copyErrorLogsTo(const QString& folder) const;
    void removeScannedLogs() const;
    void removePreviousVersionLogs() const;
    // Of the `count` newest scanned logs, those of `toolName` from a current version, newest first.
    QList<LogFileInfo> getLatestErrorLogs(const QString& toolName, int count) const;

    int getNumErrorLogs() const { return numErrorLogs_; }
    int getNumPreviousVersionLogs() const { return numPreviousVersionLogs_; }

    // Start-up: old logs with errors become error logs, the old logs go, and error logs of
    // sibling tools' older versions go.
    static void tidyLogFolders(const AppPaths& appPaths);
    static QList<LogFileInfo> collectLatestErrorLogs(const AppPaths& appPaths);

private:
    std::map<QDateTime, LogFileInfo> logs_;
    int numErrorLogs_ = 0;
    int numPreviousVersionLogs_ = 0;
};

}  // namespace kiv
