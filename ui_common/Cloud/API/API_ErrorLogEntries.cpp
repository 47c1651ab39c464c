/*
 * Flattens a list of parsed logs into one JSON array and posts it under the key "log" in a single
 * request. The outcome arrives later, when the reply slot turns it into a success or failure
 * signal. The client number has to be set before the upload, because it is copied into the entries
 * while they are built and is 0 until then.
 */
#include "ui_common/Cloud/API/API_ErrorLogEntries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Utilities/LogFileInfo.h"

namespace kiv {

void API_ErrorLogEntries::uploadErrorLogs(QNetworkAccessManager& manager, const QString& accessToken,
                                          const QList<LogFileInfo>& logFiles)
{
    if (logFiles.isEmpty())
        return;
    QJsonArray entries;
    for (const LogFileInfo& log : logFiles) {
        // The kind both selects the lines and is sent as errorCode, so renumbering these constants
        // changes what the service receives. A log with 2 warnings and 1 stack dump gives three
        // entries, all with the time of the log itself.
        for (const int kind : {LogFileInfo::WARNING_ERROR, LogFileInfo::STACKDUMP_ERROR}) {
            for (int i = 0; i < log.getNumErrors(kind); ++i) {
                entries.append(QJsonObject{
                    {"time", log.getDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz")},
                    {"clientId", static_cast<qint64>(clientNumber_)},
                    {"platform", "win"},
                    {"osVersion", log.getOsVersion()},
                    {"tool", log.getTool()},
                    {"version", log.getVersion()},
                    {"errorCode", kind},
                    {"errorText", log.getErrorText(kind, i)},
                });
            }
        }
    }
    QNetworkReply* reply = manager.post(
        CloudService::authorisedJsonRequest(CloudService::url(CloudEndpoints::ERROR_LOG_ENTRIES), accessToken),
        QJsonDocument(QJsonObject{{"log", entries}}).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, &API_ErrorLogEntries::onUploadErrorLogsReply);
}

void API_ErrorLogEntries::onUploadErrorLogsReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            // The object's content is not used; parsing only proves that the service answered with
            // JSON.
            if (!CloudRequestUtility::readJsonObject(reply)) {
                emit uploadErrorLogsFailed(INVALID_REPLY);
                return;
            }
            emit uploadErrorLogsSuccess();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "upload error log data failed";
            emit uploadErrorLogsFailed(reason);
        });
}

}  // namespace kiv
