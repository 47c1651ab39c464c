#pragma once
// Reports every warning and stack-dump line of the collected error logs as one JSON entry each.

#include <QList>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class LogFileInfo;

class API_ErrorLogEntries : public QObject {
    Q_OBJECT

public:
    API_ErrorLogEntries() = default;

    void setClientNumber(quint32 number) { clientNumber_ = number; }
    // Sends nothing for an empty list; a list without error lines still sends an empty log.
    void uploadErrorLogs(QNetworkAccessManager& manager, const QString& accessToken,
                         const QList<LogFileInfo>& logFiles);

signals:
    void uploadErrorLogsSuccess();
    void uploadErrorLogsFailed(CommsFailure commsFailure);

public slots:
    void onUploadErrorLogsReply();

private:
    quint32 clientNumber_ = 0;
};

}  // namespace kiv
