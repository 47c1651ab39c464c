/*
 * Asks for a device's recording parameters with a GET by serial and keeps the continuous flag and
 * the duration from the JSON reply. The reply's finished signal leads to the handler, which
 * reports success or failure by signal; the getters then return what is stored.
 */
#include "transfer/Cloud/API_RemoteRecordingParams.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {

void API_RemoteRecordingParams::requestRecordingParams(QNetworkAccessManager& manager, const QString& accessToken,
                                                       const QString& serial)
{
    QUrlQuery query;
    query.addQueryItem("serial", serial);
    QNetworkReply* reply = manager.get(CloudService::authorisedJsonRequest(
        CloudService::url(CloudEndpoints::RECORDING_PARAMS, query), accessToken));
    connect(reply, &QNetworkReply::finished, this, &API_RemoteRecordingParams::onRequestRecordingParamsReply);
}

void API_RemoteRecordingParams::onRequestRecordingParamsReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            const auto answer = CloudRequestUtility::readJsonObject(reply);
            // A body that does not parse leaves both fields as they were, so they still belong
            // together.
            if (!answer) {
                emit requestRecordingParamsFailed(INVALID_REPLY);
                return;
            }
            // Both fields are written before the signal, so a directly connected slot reads the
            // new pair. Continuous needs exactly 1; the duration is kept in seconds as sent, so
            // 86400 means one day.
            continuous_ = CloudRequestUtility::intValue(*answer, "continuous") == 1;
            recordingDurationSeconds_ = CloudRequestUtility::intValue(*answer, "recordingDurationSeconds");
            emit requestRecordingParamsSuccess();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "request recording params failed";
            emit requestRecordingParamsFailed(reason);
        });
}

}  // namespace kiv
