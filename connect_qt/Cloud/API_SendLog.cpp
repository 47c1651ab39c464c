#include "connect_qt/Cloud/API_SendLog.h"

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
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()), [this](QNetworkReply*) { emit logSendSuccess(numValues); },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "send " << displayName.toStdString() << " failed";
            emit logSendFailed(reason);
        });
}

}  // namespace kiv
