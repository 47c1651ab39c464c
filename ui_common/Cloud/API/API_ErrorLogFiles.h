#pragma once
// Uploads the collected error logs as whole files, in one multipart request.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class LogFileInfo;

class API_ErrorLogFiles : public QObject {
    Q_OBJECT

public:
    API_ErrorLogFiles() = default;

    // A log that can no longer be opened cancels the upload: nothing is sent or signalled, and
    // the logs are collected again at the next start.
    void uploadErrorLogFiles(QNetworkAccessManager& manager, const QString& accessToken,
                             const QList<LogFileInfo>& logFiles);

signals:
    void uploadErrorLogFilesSuccess();
    void uploadErrorLogFilesFailed(CommsFailure commsFailure);

public slots:
    void onUploadErrorLogFilesReply();

private:
    QStringList paths_;
};

}  // namespace kiv
