#pragma once
// Asks the cloud how the device with a given serial is to record next: continuously or not, and
// for how long. A failed request keeps the previous answer (or the defaults) readable.

#include <cstdint>

#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_RemoteRecordingParams : public QObject {
    Q_OBJECT

public:
    static constexpr std::int32_t kDefaultRecordingDurationSeconds = 604800;  // seven days

    API_RemoteRecordingParams() = default;

    void requestRecordingParams(QNetworkAccessManager& manager, const QString& accessToken, const QString& serial);
    bool isContinuous() const { return continuous_; }
    std::int32_t getRecordingDurationSeconds() const { return recordingDurationSeconds_; }

signals:
    void requestRecordingParamsSuccess();
    void requestRecordingParamsFailed(CommsFailure commsFailure);

public slots:
    void onRequestRecordingParamsReply();

private:
    bool continuous_ = true;
    std::int32_t recordingDurationSeconds_ = kDefaultRecordingDurationSeconds;
};

}  // namespace kiv
