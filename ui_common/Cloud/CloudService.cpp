/*
 * Builds the address and the common headers of cloud requests from two process-wide settings, the
 * base address and the transfer time-out. The request builders stack: authorisedJsonRequest adds
 * the token to jsonRequest, which adds a content type to request, where the time-out is set. Both
 * settings are read when a request is built, so a change affects later requests only.
 */
#include "ui_common/Cloud/CloudService.h"

#include <QtGlobal>

namespace kiv {

namespace {

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith('/'))
        address.chop(1);
    return address;
}

QString& baseAddressValue()
{
    // The environment is read once, on first use. setBaseAddress also comes through here, so its
    // value is assigned after that reading and wins.
    static QString address = [] {
        const QString fromEnvironment = qEnvironmentVariable(CloudService::BASE_ADDRESS_VARIABLE);
        return withoutTrailingSlash(fromEnvironment.isEmpty() ? QString(CloudService::DEFAULT_BASE_ADDRESS)
                                                              : fromEnvironment);
    }();
    return address;
}

int& transferTimeoutValue()
{
    static int milliseconds = CloudService::DEFAULT_TRANSFER_TIMEOUT_MS;
    return milliseconds;
}

}  // namespace

QString CloudService::baseAddress()
{
    return baseAddressValue();
}

void CloudService::setBaseAddress(const QString& address)
{
    baseAddressValue() = withoutTrailingSlash(address);
}

int CloudService::transferTimeoutMs()
{
    return transferTimeoutValue();
}

void CloudService::setTransferTimeoutMs(int milliseconds)
{
    transferTimeoutValue() = milliseconds;
}

QUrl CloudService::url(const QString& path, const QUrlQuery& query)
{
    QUrl url(baseAddress() + path);
    // Setting an empty query would still leave a bare "?" at the end of the address.
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QNetworkRequest CloudService::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs());
    return request;
}

QNetworkRequest CloudService::jsonRequest(const QUrl& url)
{
    QNetworkRequest request = CloudService::request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    return request;
}

QNetworkRequest CloudService::formRequest(const QUrl& url)
{
    QNetworkRequest request = CloudService::request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    return request;
}

QNetworkRequest CloudService::authorisedJsonRequest(const QUrl& url, const QString& accessToken)
{
    QNetworkRequest request = jsonRequest(url);
    setBearer(request, accessToken);
    return request;
}

void CloudService::setBearer(QNetworkRequest& request, const QString& accessToken)
{
    request.setRawHeader("Authorization", "Bearer " + accessToken.toLocal8Bit());
}

}  // namespace kiv
