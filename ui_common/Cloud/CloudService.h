#pragma once
// Where the cloud service is and how every request to it starts: the base address (from the
// environment when set), the request's address, headers and transfer time-out.

#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace kiv {

class CloudService {
public:
    // Points the client at another service, e.g. "http://127.0.0.1:8390".
    static constexpr const char* BASE_ADDRESS_VARIABLE = "KIV_CLOUD_BASE_URL";
    // The stand-in service started with --port 8390.
    static constexpr const char* DEFAULT_BASE_ADDRESS = "http://127.0.0.1:8390";
    // A request during which nothing moves for this long ends as a failed request: the tool
    // stays up for days, and a server that never answers must not hold a request for ever.
    static constexpr int DEFAULT_TRANSFER_TIMEOUT_MS = 60'000;

    CloudService() = delete;

    // Without a trailing "/". Read from the environment at the first call.
    static QString baseAddress();
    static void setBaseAddress(const QString& address);
    static int transferTimeoutMs();
    static void setTransferTimeoutMs(int milliseconds);

    // Base address + path (which begins with "/"), with the query when it has items.
    static QUrl url(const QString& path, const QUrlQuery& query = QUrlQuery());

    // With the transfer time-out; no content type (multipart bodies bring their own).
    static QNetworkRequest request(const QUrl& url);
    // With the transfer time-out and the content type "application/json; charset=utf-8".
    static QNetworkRequest jsonRequest(const QUrl& url);
    // With the transfer time-out and the content type "application/x-www-form-urlencoded".
    static QNetworkRequest formRequest(const QUrl& url);
    static void setBearer(QNetworkRequest& request, const QString& accessToken);
    // A JSON request that carries the access token.
    static QNetworkRequest authorisedJsonRequest(const QUrl& url, const QString& accessToken);
};

}  // namespace kiv
