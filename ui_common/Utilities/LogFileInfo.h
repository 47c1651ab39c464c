#pragma once
// One of the program's log files as the error-log upload sees it: which tool and version wrote
// it, on which system, and its warning and stack-dump lines.

#include <stdexcept>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kiv {

class LogFileInfo {
public:
    class InvalidFile : public std::runtime_error {
    public:
        InvalidFile() : std::runtime_error("Invalid log file path") {}
    };

    static constexpr int WARNING_ERROR = 1;
    static constexpr int STACKDUMP_ERROR = 2;

    // Only an existing file whose suffix is exactly "log"; otherwise InvalidFile.
    void setPath(const QString& path);
    // Every warning and stack-dump line.
    void parse(const QString& path);
    // Stops at the first warning or stack-dump line: enough to tell whether a log has errors.
    void parseToFirstError(const QString& path);

    void setDateTime(const QDateTime& dateTime) { dateTime_ = dateTime; }

    const QString& getPath() const { return path_; }
    const QString& getTool() const { return tool_; }
    const QString& getVersion() const { return version_; }
    const QString& getOsVersion() const { return osVersion_; }
    bool isFromPreviousVersion() const { return fromPreviousVersion_; }
    const QDateTime& getDateTime() const { return dateTime_; }
    // kind WARNING_ERROR: the warnings; any other kind: the stack dumps.
    int getNumErrors(int kind) const;
    QString getErrorText(int kind, int index) const;
    int getTotalErrors() const { return static_cast<int>(warnings_.size() + stackDumps_.size()); }

    // True when a sibling tool's version is older than the family's reference for it.
    static bool isPreviousVersion(const QString& tool, const QString& version);

private:
    void read(const QString& path, bool toFirstError);

    QString path_;
    QString tool_ = "unknown";
    QString version_ = "unknown";
    QString osVersion_ = "unknown";
    bool fromPreviousVersion_ = false;
    QDateTime dateTime_;
    QStringList warnings_;
    QStringList stackDumps_;
};

}  // namespace kiv
