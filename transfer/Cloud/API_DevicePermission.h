#pragma once
// Asks the cloud whether the signed-in user may transfer the device with a given serial. A
// refusal is a successful answer: the caller reads isAllowed() and turns the device away itself.

#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_DevicePermission : public QObject {
    Q_OBJECT

public:
    API_DevicePermission() = default;

    void requestPermission(QNetworkAccessManager& manager, const QString& accessToken, const QString& serial);
    // The answer of the last successful request; false until one arrives.
    bool isAllowed() const { return allowed_; }

signals:
    void requestPermissionSuccess();
    void requestPermissionFailed(CommsFailure commsFailure);

public slots:
    void onRequestPermissionReply();

private:
    bool allowed_ = false;
};

}  // namespace kiv
