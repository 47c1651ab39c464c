/*
 * Streams log files from disk into one multipart POST and signals the outcome once the reply has
 * finished. The transfer runs after the method has returned, so the open files and the multipart
 * body must stay alive until then; a chain of QObject parents from file to multipart to reply
 * takes care of that.
 */
#include "ui_common/Cloud/API/API_ErrorLogFiles.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Utilities/LogFileInfo.h"

namespace kiv {

void API_ErrorLogFiles::uploadErrorLogFiles(QNetworkAccessManager& manager, const QString& accessToken,
                                            const QList<LogFileInfo>& logFiles)
{
    // Start afresh, or a second call would send the files of the first again.
    paths_.clear();
    QString tool;
    for (const LogFileInfo& log : logFiles) {
        paths_.append(log.getPath());
        // The request names one tool for all files, that of the last log in the list.
        tool = log.getTool();
    }
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    bool allOpened = true;
    for (const QString& path : paths_) {
        auto* file = new QFile(path);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            allOpened = false;
            continue;
        }
        // setBodyDevice() does not take ownership, so the multipart becomes the parent and deletes
        // the file with itself.
        file->setParent(multipart);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        part.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename = \"" + path.toUtf8() + "\"");
        part.setBodyDevice(file);
        multipart->append(part);
    }
    if (!allOpened) {
        // This also closes and frees the files already opened, which are its children.
        delete multipart;
        return;
    }
    QUrlQuery query;
    query.addQueryItem("tool", tool);
    QNetworkRequest request = CloudService::request(CloudService::url(CloudEndpoints::ERROR_LOG_FILES, query));
    CloudService::setBearer(request, accessToken);
    QNetworkReply* reply = manager.post(request, multipart);
    // post() leaves ownership with the caller. The body is read while the request runs, so it may
    // go only with the reply.
    multipart->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &API_ErrorLogFiles::onUploadErrorLogFilesReply);
}

void API_ErrorLogFiles::onUploadErrorLogFilesReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()), [this](QNetworkReply*) { emit uploadErrorLogFilesSuccess(); },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "upload error log files failed";
            emit uploadErrorLogFilesFailed(reason);
        });
}

}  // namespace kiv
