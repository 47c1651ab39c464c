/*
 * Walks a folder tree for one tool's logs, keeps the parsed results in a map ordered by
 * modification time, and copies, deletes or selects files from that map. The copy, remove and
 * select methods work on the result of the last scanLogs call, so a scan has to come first. The
 * two static functions chain these steps with a fresh scanner for each folder.
 */
#include "ui_common/Utilities/LogScanner.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "base/Log.h"

namespace kiv {

void LogScanner::scanLogs(const QString& toolName, const QString& folder, bool firstErrorOnly)
{
    numErrorLogs_ = 0;
    numPreviousVersionLogs_ = 0;
    logs_.clear();
    QDirIterator files(folder, {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        LogFileInfo info;
        try {
            if (firstErrorOnly)
                info.parseToFirstError(path);
            else
                info.parse(path);
        } catch (const LogFileInfo::InvalidFile&) {
            continue;  // gone meanwhile, or a suffix the name filter let through
        }
        info.setDateTime(QFileInfo(path).lastModified());
        // Checked before the counters, so both totals cover only logs of the requested tool.
        if (info.getTool() != toolName)
            continue;
        if (info.getTotalErrors() > 0)
            ++numErrorLogs_;
        if (info.isFromPreviousVersion())
            ++numPreviousVersionLogs_;
        logs_[info.getDateTime()] = info;
    }
}

void LogScanner::copyErrorLogsTo(const QString& folder) const
{
    for (const auto& [time, info] : logs_)
        if (info.getTotalErrors() > 0)
            QFile::copy(info.getPath(), folder + QFileInfo(info.getPath()).fileName());
}

// Deletes the files but leaves their entries in the map, whose paths stay stale until the next
// scan.
void LogScanner::removeScannedLogs() const
{
    for (const auto& [time, info] : logs_)
        QFile::remove(info.getPath());
}

void LogScanner::removePreviousVersionLogs() const
{
    for (const auto& [time, info] : logs_)
        if (info.isFromPreviousVersion())
            QFile::remove(info.getPath());
}

QList<LogFileInfo> LogScanner::getLatestErrorLogs(const QString& toolName, int count) const
{
    KIVLOG(INFO) << numErrorLogs_ << " error log files found";
    KIVLOG(INFO) << numPreviousVersionLogs_ << " from previous software versions";
    QList<LogFileInfo> latest;
    int visited = 0;
    // The limit applies to logs visited, not logs returned: with count 4 and one previous-version
    // log among the four newest, three are returned and the fifth newest is not considered.
    for (auto it = logs_.rbegin(); it != logs_.rend() && visited < count; ++it, ++visited)
        if (it->second.getTool() == toolName && !it->second.isFromPreviousVersion())
            latest.append(it->second);
    return latest;
}

void LogScanner::tidyLogFolders(const AppPaths& appPaths)
{
    const QString appName = QString::fromStdString(appPaths.appName);
    LogScanner logs;
    // Stopping at the first error is enough here, since copying only asks whether a log has any.
    logs.scanLogs(appName, QString::fromStdString(appPaths.logsFolder), true);
    logs.copyErrorLogsTo(QString::fromStdString(appPaths.errorLogsFolder));
    // Must follow the copy, which reads the files deleted here.
    logs.removeScannedLogs();
    LogScanner errorLogs;
    errorLogs.scanLogs(appName, QString::fromStdString(appPaths.errorLogsFolder), false);
    errorLogs.removePreviousVersionLogs();
}

QList<LogFileInfo> LogScanner::collectLatestErrorLogs(const AppPaths& appPaths)
{
    const QString appName = QString::fromStdString(appPaths.appName);
    LogScanner errorLogs;
    errorLogs.scanLogs(appName, QString::fromStdString(appPaths.errorLogsFolder), false);
    return errorLogs.getLatestErrorLogs(appName, LATEST_ERROR_LOGS);
}

}  // namespace kiv
