#pragma once
// The result of a sign-in: access token, refresh token and their expiry, kept in memory and,
// when the caller asks, encrypted in the credential store. Also the sign-out and the refresh
// requests, which act on these tokens.

#include <stdexcept>
#include <string>

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include "core/parse/DateTime.h"
#include "ui_common/Cloud/CommsFailure.h"

class QNetworkAccessManager;

namespace kiv {

class EncryptionKey;

class Tokens : public QObject {
    Q_OBJECT

public:
    static constexpr const char* FILE_NAME = "1278119.k";

    class NoTokens : public std::runtime_error {
    public:
        NoTokens() : std::runtime_error("No tokens") {}
    };
    class InvalidTokens : public std::runtime_error {
    public:
        InvalidTokens() : std::runtime_error("Invalid tokens") {}
    };
    class SaveTokensFailed : public std::runtime_error {
    public:
        SaveTokensFailed() : std::runtime_error("Save tokens failed") {}
    };

    Tokens() = default;

    void setAccessToken(const QString& token) { accessToken_ = token; }
    void setRefreshToken(const QString& token) { refreshToken_ = token; }
    void setExpiry(const DateTime& expiry) { expiry_ = expiry; }
    QString getAccessToken() const { return accessToken_; }
    QString getRefreshToken() const { return refreshToken_; }
    DateTime getExpiry() const { return expiry_; }

    // Takes the tokens of a token-endpoint reply body; the expiry is "expires_in" seconds from
    // now. A body that is not a JSON object throws CloudRequestUtility::InvalidJson and changes
    // nothing.
    void storeTokenReply(const QByteArray& body);

    void readTokens(const std::wstring& folder, const EncryptionKey& key);
    void saveTokens(const std::wstring& folder, const EncryptionKey& key) const;
    void clearTokens(const std::wstring& folder);

    // Throws NoTokens, sending nothing, unless both tokens are held.
    void signOut(QNetworkAccessManager& manager, const QString& clientId);
    // Trades the refresh token for new tokens; throws NoTokens, sending nothing, without one.
    void refreshTokens(QNetworkAccessManager& manager, const QString& clientId, const QString& clientSecret);

signals:
    void signOutSuccessful();
    void signOutFailed(CommsFailure commsFailure);
    void tokensRefreshed();
    void tokensRefreshFailed(CommsFailure commsFailure);

public slots:
    void onSignOutReply();
    void onSignOutSSLErrors(const QList<QSslError>& sslErrors);
    void onRefreshReply();

private:
    QString accessToken_;
    QString refreshToken_;
    DateTime expiry_;
};

}  // namespace kiv
