#include "connect_qt/Cloud/API_SendDatxFiles.h"

#include <memory>

#include <QFile>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {

namespace {

QHttpPart textPart(const char* disposition, const QByteArray& body)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition);
    part.setBody(body);
    return part;
}

}  // namespace

API_SendDatxFiles::API_SendDatxFiles() : path_(CloudEndpoints::DATX_FILES) {}

void API_SendDatxFiles::sendFiles(QNetworkAccessManager& manager, const QString& accessToken,
                                  std::uint32_t clientNumber, const QString& serial, const QString& downloadTime,
                                  const QStringList& paths)
{
    auto multiPart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    fileCount_ = static_cast<std::uint32_t>(paths.size());
    for (const QString& path : paths) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            // Sending the others would report the device as uploaded with a file missing.
            KIVLOG(WARNING) << "Failed to open data file for upload: " << path.toStdString();
            emit sendFilesFailed(REQUEST_FAILED);
            return;
        }
        multiPart->append(textPart("form-data; name=\"serial\"", serial.toLatin1()));
        multiPart->append(textPart("form-data; name=\"downloadTime\"", downloadTime.toLatin1()));
        multiPart->append(textPart("form-data; name=\"clientID\"", QByteArray::number(clientNumber)));
        QHttpPart filePart;
        filePart.setRawHeader("Content-Disposition",
                              "form-data; name=\"file\"; filename = \"" + path.toLatin1() + "\"");
        filePart.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        filePart.setBodyDevice(file.get());
        file.release()->setParent(multiPart.get());  // closed and deleted with the body
        multiPart->append(filePart);
    }
    QNetworkRequest request = CloudService::request(CloudService::url(path_));
    CloudService::setBearer(request, accessToken);
    QNetworkReply* reply = manager.post(request, multiPart.get());
    multiPart.release()->setParent(reply);  // the body lives as long as the reply reads it
    connect(reply, &QNetworkReply::finished, this, &API_SendDatxFiles::onSendFilesReply);
    connect(reply, &QNetworkReply::uploadProgress, this, &API_SendDatxFiles::onUploadProgressReply);
}

void API_SendDatxFiles::onUploadProgressReply(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // The network layer reports a total of 0 or -1 before it knows one.
    const float progress =
        bytesTotal > 0 ? static_cast<float>(bytesReceived) * 100.0f / static_cast<float>(bytesTotal) : 0.0f;
    emit uploadProgress(progress);
}

void API_SendDatxFiles::onSendFilesReply()
{
    // The body need not be JSON, but it must be the service's: a portal's page or a redirect
    // means the files were stored nowhere.
    CloudRequestUtility::handleUploadReply(
        qobject_cast<QNetworkReply*>(sender()), "send datx files",
        [this](const QByteArray&) { emit sendFilesSuccess(fileCount_); },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "send datx files failed";
            emit sendFilesFailed(reason);
        });
}

}  // namespace kiv
