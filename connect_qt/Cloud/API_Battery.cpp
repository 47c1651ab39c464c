/*
 * Posts the battery rows and later turns the network reply into a success signal with the row
 * count or a failure signal with the reason.
 */
#include "connect_qt/Cloud/API_Battery.h"

#include <QNetworkReply>

#include "base/Log.h"
#include "connect_qt/Cloud/LogUpload.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"

namespace kiv {

void API_Battery::sendBatteryLog(QNetworkAccessManager& manager, const QString& accessToken,
                                 const QByteArray& jsonText)
{
    const LogUpload upload = postLogRows(manager, accessToken, CloudEndpoints::BATTERY_LOG, jsonText);
    // Kept for the reply handler, which reports it on success; a second send before the reply
    // would overwrite it.
    numValues_ = upload.rows;
    connect(upload.reply, &QNetworkReply::finished, this, &API_Battery::onBatteryLogReply);
}

// Must run as a slot of the reply's signal, because sender() is null in a direct call.
void API_Battery::onBatteryLogReply()
{
    // The table is emptied on success: only the service's own answer may say it took the rows.
    CloudRequestUtility::handleUploadReply(
        qobject_cast<QNetworkReply*>(sender()), "send battery log",
        [this](const QByteArray&) { emit batteryLogSendSuccess(numValues_); },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "send battery log failed";
            emit batteryLogSendFailed(reason);
        });
}

}  // namespace kiv
