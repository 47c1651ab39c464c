#pragma once
// Uploads one log table's rows; each table has a subclass that names its path and its words.

#include <cstdint>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class API_SendLog : public QObject {
    Q_OBJECT

public:
    // Throws CloudRequestUtility::InvalidJson, sending nothing, when `jsonText` is not a JSON array.
    void sendLog(QNetworkAccessManager& manager, const QString& accessToken, const QByteArray& jsonText);

    const QString& getPath() const { return path; }
    const QString& getDisplayName() const { return displayName; }

signals:
    void logSendSuccess(uint numValues);
    void logSendFailed(CommsFailure commsFailure);

public slots:
    void onLogReply();

protected:
    API_SendLog(const char* path, const char* displayName) : path(path), displayName(displayName) {}

    std::uint32_t numValues = 0;
    QString path;
    QString displayName;
};

}  // namespace kiv
