/*
 * Scans a log line by line for the tool, its version and the system it ran on, and collects
 * warnings and stack dumps. Both parse methods go through read and differ in whether it stops at
 * the first error. The results stay in the object for the getters until the next read.
 */
#include "ui_common/Utilities/LogFileInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QVersionNumber>

namespace kiv {

namespace {

// The versions before which a sibling tool's error logs are no longer of interest.
QVersionNumber referenceVersion(const QString& tool)
{
    if (tool == "KIVconnect")
        return QVersionNumber::fromString("8.11.5.93");
    if (tool == "KIVanalysis")
        return QVersionNumber::fromString("8.11.5.64");
    if (tool == "KIVbatch")
        return QVersionNumber::fromString("8.10.12.56");
    return {};
}

}  // namespace

bool LogFileInfo::isPreviousVersion(const QString& tool, const QString& version)
{
    // Versions compare segment by segment as numbers, so 8.9 is below 8.10. An unknown tool has a
    // null reference version, which nothing parsed is below, so the answer is false.
    return QVersionNumber::fromString(version) < referenceVersion(tool);
}

void LogFileInfo::setPath(const QString& path)
{
    const QFileInfo info(path);
    // The suffix is the part after the last dot and is case-sensitive: "run.1.log" passes,
    // "run.log.1" does not.
    if (!info.exists() || info.suffix() != "log")
        throw InvalidFile();
    path_ = info.absoluteFilePath();
}

void LogFileInfo::parse(const QString& path)
{
    read(path, false);
}

void LogFileInfo::parseToFirstError(const QString& path)
{
    read(path, true);
}

void LogFileInfo::read(const QString& path, bool toFirstError)
{
    // Cleared before setPath can throw, so a rejected path leaves no errors from an earlier file.
    warnings_.clear();
    stackDumps_.clear();
    setPath(path);
    QFile file(path);
    // A file that cannot be opened gives empty lists, not an exception.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    QString twoBack;
    QString previous;
    QString line;
    bool bannerFound = false;
    while (in.readLineInto(&line)) {
        if (!bannerFound) {
            // The banner "Starting <tool> v<version>" lies two lines above the "OS version" line.
            if (twoBack.contains("Starting")) {
                const QStringList parts = twoBack.split(' ');
                if (parts.size() > 2) {
                    version_ = parts.last().mid(1);
                    tool_ = parts[parts.size() - 2];
                    fromPreviousVersion_ = isPreviousVersion(tool_, version_);
                    bannerFound = true;
                }
            }
            // Still runs in the pass that finds the banner, since that pass is the one holding the
            // "OS version" line.
            if (line.contains("OS version"))
                osVersion_ = line.split(' ').last().trimmed();
        }
        bool added = false;
        // A line containing both words counts only as a warning.
        if (line.contains("WARNING")) {
            warnings_.append(line);
            added = true;
        } else if (line.contains("STACKDUMP")) {
            // Kept with the line two above it, which gives the dump its context.
            stackDumps_.append(toFirstError ? line : line + twoBack);
            added = true;
        }
        if (added && toFirstError)
            return;
        // Shifted after the checks, so twoBack is two lines above the current line throughout the
        // loop body.
        twoBack = previous;
        previous = line;
    }
}

int LogFileInfo::getNumErrors(int kind) const
{
    // Any kind other than WARNING_ERROR selects the stack dumps.
    return static_cast<int>(kind == WARNING_ERROR ? warnings_.size() : stackDumps_.size());
}

QString LogFileInfo::getErrorText(int kind, int index) const
{
    // value() gives an empty string for an index out of range.
    return kind == WARNING_ERROR ? warnings_.value(index) : stackDumps_.value(index);
}

}  // namespace kiv
