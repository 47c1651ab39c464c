#include "connect_qt/Cloud/API_SendLog.h"

#include <string>

#include <QNetworkReply>

#include "base/Log.h"
#include "connect_qt/Cloud/LogUpload.h"
#include "ui_common/Cloud/CloudRequestUtility.h"

namespace kiv {

void API_SendLog::sendLog(QNetworkAccessManager& manager, const QString& accessToken, const QByteArray& jsonText)
{
    const LogUpload upload = postLogRows(manager, accessToken, path, jsonText);
    numValues = upload.rows;
    connect(upload.reply, &QNetworkReply::finished, this, &API_SendLog::onLogReply);
}

void API_SendLog::onLogReply()
{
    // The table is emptied on success: only the service's own answer may say it took the rows.
    const std::string request = "send " + displayName.toStdString();
    CloudRequestUtility::handleUploadReply(
        qobject_cast<QNetworkReply*>(sender()), request.c_str(),
        [this](const QByteArray&) { emit logSendSuccess(numValues); },
        [this, &request](CommsFailure reason) {
            KIVLOG(INFO) << request << " failed";
            emit logSendFailed(reason);
        });
}

}  // namespace kiv
