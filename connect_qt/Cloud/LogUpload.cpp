/*
 * Wraps a table's exported rows in one JSON object and posts it, handing back the reply together
 * with the number of rows sent.
 */
#include "connect_qt/Cloud/LogUpload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {

LogUpload postLogRows(QNetworkAccessManager& manager, const QString& accessToken, const QString& path,
                      const QByteArray& jsonText)
{
    const QJsonArray rows = CloudRequestUtility::jsonArrayFromString(QString::fromUtf8(jsonText));
    const QByteArray body = QJsonDocument(QJsonObject{{"log", rows}}).toJson(QJsonDocument::Indented);
    LogUpload upload;
    // Counted from the parsed array, so it matches the body; an empty table is still posted and
    // gives 0.
    upload.rows = static_cast<std::uint32_t>(rows.size());
    upload.reply = manager.post(CloudService::authorisedJsonRequest(CloudService::url(path), accessToken), body);
    return upload;
}

}  // namespace kiv
