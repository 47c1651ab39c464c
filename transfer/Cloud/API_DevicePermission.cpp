/*
 * Sends a GET carrying the device's serial and the user's token, then reads the JSON reply when
 * its finished signal arrives. The answer is kept in allowed_ and announced by a signal, so a
 * caller waits for that signal before reading it.
 */
#include "transfer/Cloud/API_DevicePermission.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {

void API_DevicePermission::requestPermission(QNetworkAccessManager& manager, const QString& accessToken,
                                             const QString& serial)
{
    QUrlQuery query;
    query.addQueryItem("serial", serial);
    QNetworkReply* reply = manager.get(CloudService::authorisedJsonRequest(
        CloudService::url(CloudEndpoints::DEVICE_PERMISSION, query), accessToken));
    connect(reply, &QNetworkReply::finished, this, &API_DevicePermission::onRequestPermissionReply);
}

void API_DevicePermission::onRequestPermissionReply()
{
    // The reply is found through sender(), so this slot has to be run by the reply's own signal.
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            const auto answer = CloudRequestUtility::readJsonObject(reply);
            if (!answer) {
                emit requestPermissionFailed(INVALID_REPLY);
                return;
            }
            // Exactly 1 allows; 0 or 2 stores false. The value is stored before the signal because
            // directly connected slots read it during the emit.
            allowed_ = CloudRequestUtility::intValue(*answer, "allowed") == 1;
            emit requestPermissionSuccess();
        },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "request device permissions failed";
            emit requestPermissionFailed(reason);
        });
}

}  // namespace kiv
