/*
 * Sorts finished network replies into success and failure and reads JSON out of their bodies.
 * handleReply judges by the network result and sees to the reply's deletion; handleUploadReply
 * builds on it and also turns down answers that isForeignAnswer does not take for the service's.
 * The JSON parsers throw InvalidJson, which readJsonObject turns into an empty optional, while
 * intValue and stringValue fall back to a default. Reading a reply consumes its body, so the bytes
 * are passed on once read.
 */
#include "ui_common/Cloud/CloudRequestUtility.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QNetworkReply>

#include "base/Log.h"

namespace kiv {

void CloudRequestUtility::handleReply(QNetworkReply* reply, const std::function<void(QNetworkReply*)>& onSuccess,
                                      const std::function<void(CommsFailure)>& onFailure)
{
    if (reply == nullptr) {
        KIVLOG(INFO) << "empty reply";
        onFailure(REQUEST_FAILED);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int error = reply->error();
        KIVLOG(INFO) << "network error: " << error;
        CommsFailure reason = REQUEST_FAILED;
        // Only an unknown host counts as no connection; a refused connection or a time-out stays
        // REQUEST_FAILED.
        if (reply->error() == QNetworkReply::HostNotFoundError) {
            KIVLOG(INFO) << "couldn't reach the server";
            reason = NO_CONNECTION;
        }
        onFailure(reason);
    } else if (reply->bytesAvailable() <= 0) {
        onFailure(REQUEST_FAILED);
        KIVLOG(INFO) << "no bytes in reply";
    } else {
        onSuccess(reply);
    }
    // deleteLater rather than delete, because the caller is usually still inside a slot of this
    // reply's own signal. A handler that let an exception out would skip this line.
    reply->deleteLater();
}

QJsonObject CloudRequestUtility::jsonObjectFromString(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        KIVLOG(INFO) << "Invalid JSON..." << text.toStdString();
        throw InvalidJson();
    }
    if (!document.isObject()) {
        KIVLOG(INFO) << "JSON Document is not an object";
        throw InvalidJson();
    }
    return document.object();
}

QJsonArray CloudRequestUtility::jsonArrayFromString(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isNull()) {
        KIVLOG(INFO) << "Invalid JSON Array..." << text.toStdString();
        throw InvalidJson();
    }
    if (!document.isArray()) {
        KIVLOG(INFO) << "JSON Document is not an array";
        throw InvalidJson();
    }
    return document.array();
}

std::optional<QJsonObject> CloudRequestUtility::readJsonObject(QNetworkReply* reply)
{
    try {
        return jsonObjectFromString(QString::fromUtf8(reply->readAll()));
    } catch (const InvalidJson&) {
        return std::nullopt;
    }
}

bool CloudRequestUtility::isAuthorisationRefused(const QNetworkReply* reply)
{
    return reply != nullptr && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
}

namespace {

// The media type of a content-type header, lower case, without its parameters.
QByteArray mediaTypeOf(const QNetworkReply* reply)
{
    // "Text/HTML; charset=utf-8" gives "text/html". A reply without the header gives an empty
    // type, which isMarkupType does not match.
    return reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().split(';').front().trimmed().toLower();
}

bool isMarkupType(const QByteArray& mediaType)
{
    // The suffix test catches types such as "application/xhtml+xml" and "image/svg+xml".
    return mediaType == "text/html" || mediaType == "text/xml" || mediaType == "application/xml" ||
           mediaType.endsWith("+xml");
}

// A page or an XML document, whatever it calls itself: no answer of the service begins with "<".
bool isMarkupBody(const QByteArray& body)
{
    // The byte order mark is not white space, so it has to be cut off first or it would hide the
    // "<" behind it. An empty or blank body is not markup.
    static const QByteArray kByteOrderMark("\xef\xbb\xbf");
    const QByteArray text = body.startsWith(kByteOrderMark) ? body.mid(kByteOrderMark.size()) : body;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            return c == '<';
    }
    return false;
}

}  // namespace

bool CloudRequestUtility::isForeignAnswer(const QNetworkReply* reply, const QByteArray& body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without a status attribute reads as 0 and so counts as foreign too.
    if (status < 200 || status > 299)
        return true;
    return isMarkupType(mediaTypeOf(reply)) || isMarkupBody(body);
}

void CloudRequestUtility::handleUploadReply(QNetworkReply* reply, const char* request,
                                            const std::function<void(const QByteArray&)>& onSuccess,
                                            const std::function<void(CommsFailure)>& onFailure)
{
    // Capturing by reference is sound here because handleReply runs its handler before it returns.
    handleReply(
        reply,
        [&](QNetworkReply* answered) {
            const QByteArray body = answered->readAll();
            if (isForeignAnswer(answered, body)) {
                KIVLOG(WARNING) << request << " answered by something other than the cloud: HTTP "
                                << answered->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << ", "
                                << answered->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
                onFailure(REQUEST_FAILED);
                return;
            }
            onSuccess(body);
        },
        onFailure);
}

int CloudRequestUtility::intValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // JSON numbers are held as doubles: 3.0 reads as 3, while 2.5, 2147483648 and the text "3" all
    // read as 0.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // A fraction or a number beyond 32 bits is not an integer of ours.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

QString CloudRequestUtility::stringValue(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

}  // namespace kiv
