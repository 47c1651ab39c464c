#pragma once
// Uploads the data files of one device in a single form-data request, with the device's serial,
// the download time and the installation's client number beside every file, and reports the
// upload's progress in percent.

#include <cstdint>

#include <QObject>
#include <QString>
#include <QStringList>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_SendDatxFiles : public QObject {
    Q_OBJECT

public:
    API_SendDatxFiles();

    void sendFiles(QNetworkAccessManager& manager, const QString& accessToken, std::uint32_t clientNumber,
                   const QString& serial, const QString& downloadTime, const QStringList& paths);

signals:
    void sendFilesSuccess(uint numValues);
    void sendFilesFailed(CommsFailure commsFailure);
    void uploadProgress(float progress);

public slots:
    void onSendFilesReply();
    void onUploadProgressReply(qlonglong bytesReceived, qlonglong bytesTotal);

private:
    std::uint32_t fileCount_ = 0;
    QString path_;
};

}  // namespace kiv
