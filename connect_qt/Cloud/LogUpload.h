#pragma once
// What the log-table uploads share: the {"log": [rows]} body and its POST.

#include <cstdint>

#include <QByteArray>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace kiv {

struct LogUpload {
    QNetworkReply* reply = nullptr;
    std::uint32_t rows = 0;
};

// Posts a table's JSON export (a JSON array text) as {"log": [...]} to `path`. Throws
// CloudRequestUtility::InvalidJson, sending nothing, when the text is not a JSON array.
LogUpload postLogRows(QNetworkAccessManager& manager, const QString& accessToken, const QString& path,
                      const QByteArray& jsonText);

}  // namespace kiv
