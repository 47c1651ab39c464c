#pragma once
// Sorting of finished cloud replies and parsing of their JSON bodies. No state of its own.

#include <functional>
#include <optional>
#include <stdexcept>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "ui_common/Cloud/CommsFailure.h"

class QNetworkReply;

namespace kiv {

class CloudRequestUtility {
public:
    class InvalidJson : public std::runtime_error {
    public:
        InvalidJson() : std::runtime_error("Invalid Json") {}
    };

    CloudRequestUtility() = delete;

    // Calls exactly one of the handlers, once. A reply with a network error (every HTTP error
    // status among them) or without a body is a failure whatever its body says. Every reply
    // handed in is scheduled for deletion once the handler has returned.
    static void handleReply(QNetworkReply* reply, const std::function<void(QNetworkReply*)>& onSuccess,
                            const std::function<void(CommsFailure)>& onFailure);

    static QJsonObject jsonObjectFromString(const QString& text);
    static QJsonArray jsonArrayFromString(const QString& text);
    // The whole body of a reply as a JSON object; nothing when it is not one.
    static std::optional<QJsonObject> readJsonObject(QNetworkReply* reply);

    // The service refused the request's credentials (HTTP 401): a token to renew, not a fault.
    static bool isAuthorisationRefused(const QNetworkReply* reply);

    // An answer that plainly did not come from the service, although the network layer saw no
    // error: a status outside 2xx (a redirect among them), an HTML or XML content type, or a
    // markup body (its first character after blanks is "<"), as a captive portal or a proxy
    // sends in its place. The service's own answers are JSON or a short plain text. `body` is
    // the reply's body, already read.
    static bool isForeignAnswer(const QNetworkReply* reply, const QByteArray& body);

    // handleReply for an upload whose answer counts only when it is the service's: the success
    // handler gets the body, already read; an answer that isForeignAnswer is logged under
    // `request` and goes to onFailure as REQUEST_FAILED.
    static void handleUploadReply(QNetworkReply* reply, const char* request,
                                  const std::function<void(const QByteArray&)>& onSuccess,
                                  const std::function<void(CommsFailure)>& onFailure);

    // Lenient readers of reply keys: a missing or mistyped value reads as 0 or the empty text.
    static int intValue(const QJsonObject& object, const QString& key);
    static QString stringValue(const QJsonObject& object, const QString& key);
};

}  // namespace kiv
