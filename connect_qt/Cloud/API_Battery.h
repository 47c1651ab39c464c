#pragma once
// Uploads the battery-values table: the same request as the other log tables, with signals of
// its own.

#include <cstdint>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_Battery : public QObject {
    Q_OBJECT

public:
    // Throws CloudRequestUtility::InvalidJson, sending nothing, when `jsonText` is not a JSON array.
    void sendBatteryLog(QNetworkAccessManager& manager, const QString& accessToken, const QByteArray& jsonText);

signals:
    void batteryLogSendSuccess(uint numValues);
    void batteryLogSendFailed(CommsFailure commsFailure);

public slots:
    void onBatteryLogReply();

private:
    std::uint32_t numValues_ = 0;
};

}  // namespace kiv
