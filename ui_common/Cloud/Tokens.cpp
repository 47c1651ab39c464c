/*
 * Keeps one access token, refresh token and expiry in memory, and moves them between the cloud
 * service and an encrypted record in a folder. Token replies, including those to a refresh,
 * replace the three values together, while saving and reading turn them into sealed bytes and
 * back. Sign-out and refresh only start a request; the outcome arrives later as a signal, so
 * callers must not expect it on return. Neither writes the record: the owner saves after a refresh
 * and clears after a sign-out.
 */
#include "ui_common/Cloud/Tokens.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"

namespace kiv {

namespace {

// The stored plain text: each token as a 4-byte big-endian length and its UTF-8 bytes, then the
// expiry as six device bytes. Recording the lengths lets tokens of any length read back exactly.
constexpr std::size_t kLengthSize = 4;
// Must match the length toDeviceBytes gives, because readTokens rejects a record whose remainder
// differs.
constexpr std::size_t kExpirySize = 6;

// Counts UTF-8 bytes, not QString characters, since the reader skips by bytes. A length of 300 is
// written as 0, 0, 1, 44.
void appendText(EncryptionKey::Bytes& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const auto length = static_cast<std::uint32_t>(utf8.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), utf8.begin(), utf8.end());
}

// Reads one length-prefixed text at `pos`; false when the record is too short for it.
bool takeText(const EncryptionKey::Bytes& in, std::size_t& pos, QString& text)
{
    // pos never exceeds the size, so this unsigned subtraction cannot wrap.
    if (in.size() - pos < kLengthSize)
        return false;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kLengthSize; ++i)
        length = (length << 8) | in[pos + i];
    pos += kLengthSize;
    // Comparing with what remains, instead of adding length to pos, keeps a huge length from a
    // damaged record from overflowing the check.
    if (in.size() - pos < length)
        return false;
    text = QString::fromUtf8(reinterpret_cast<const char*>(in.data() + pos), static_cast<int>(length));
    pos += length;
    return true;
}

}  // namespace

// Throws InvalidJson for a body that cannot be parsed, which onRefreshReply turns into a failure
// signal.
void Tokens::storeTokenReply(const QByteArray& body)
{
    const QJsonObject object = CloudRequestUtility::jsonObjectFromString(QString::fromUtf8(body));
    accessToken_ = CloudRequestUtility::stringValue(object, "access_token");
    refreshToken_ = CloudRequestUtility::stringValue(object, "refresh_token");
    // The lifetime counts from the local clock when the reply is handled: 3600 gives an expiry one
    // hour from now.
    DateTime expiry;
    expiry.setToNow();
    expiry.addSeconds(CloudRequestUtility::intValue(object, "expires_in"));
    expiry_ = expiry;
}

void Tokens::readTokens(const std::wstring& folder, const EncryptionKey& key)
{
    // Cleared first, so that any exception below leaves no earlier tokens in use.
    accessToken_.clear();
    refreshToken_.clear();
    const auto file = CredentialFile::read(CredentialFile::path(folder, FILE_NAME));
    if (!file)
        throw NoTokens();
    // The smallest record: two empty tokens and the expiry in one cipher block, and the vector.
    if (file->size() < 32 || file->size() % 16 != 0)
        throw InvalidTokens();
    EncryptionKey::Bytes plain;
    try {
        plain = CredentialFile::unseal(key, *file);
    } catch (const EncryptionKey::InvalidKey&) {
        KIVLOG(WARNING) << "Invalid key";
        throw InvalidTokens();
    } catch (const EncryptionKey::DecryptionFailed&) {
        KIVLOG(WARNING) << "Decryption of key failed";
        throw InvalidTokens();
    }
    std::size_t pos = 0;
    QString access;
    QString refresh;
    // The order matters: each takeText moves pos, and only then is the remainder measured.
    // Requiring exactly six bytes rejects both truncated records and ones with trailing data.
    if (!takeText(plain, pos, access) || !takeText(plain, pos, refresh) || plain.size() - pos != kExpirySize)
        throw InvalidTokens();
    DateTime expiry;
    expiry.setFromDeviceBytes(plain.data() + pos);
    // Members are set only once the whole record has been accepted.
    accessToken_ = access;
    refreshToken_ = refresh;
    expiry_ = expiry;
}

void Tokens::saveTokens(const std::wstring& folder, const EncryptionKey& key) const
{
    // Same order as readTokens expects. Two empty tokens give 4 + 4 + 6 = 14 bytes, which padding
    // brings to one 16-byte block.
    EncryptionKey::Bytes plain;
    appendText(plain, accessToken_);
    appendText(plain, refreshToken_);
    const auto expiry = expiry_.toDeviceBytes();
    plain.insert(plain.end(), expiry.begin(), expiry.end());
    if (!CredentialFile::write(CredentialFile::path(folder, FILE_NAME), CredentialFile::seal(key, plain)))
        throw SaveTokensFailed();
}

// Forgets the tokens in memory and on disk; with the record gone, readTokens throws NoTokens.
void Tokens::clearTokens(const std::wstring& folder)
{
    accessToken_.clear();
    refreshToken_.clear();
    expiry_ = DateTime();
    CredentialFile::remove(CredentialFile::path(folder, FILE_NAME));
}

void Tokens::signOut(QNetworkAccessManager& manager, const QString& clientId)
{
    // Thrown before anything is sent, so no signal follows.
    if (accessToken_.isEmpty() || refreshToken_.isEmpty())
        throw NoTokens();
    const QNetworkRequest request =
        CloudService::authorisedJsonRequest(CloudService::url(CloudEndpoints::SIGN_OUT), accessToken_);
    QJsonObject body;
    body.insert("clientID", clientId);
    QNetworkReply* reply = manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    connect(reply, &QNetworkReply::finished, this, &Tokens::onSignOutReply);
    connect(reply, &QNetworkReply::sslErrors, this, &Tokens::onSignOutSSLErrors);
}

void Tokens::onSignOutReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()), [this](QNetworkReply*) { emit signOutSuccessful(); },
        [this](CommsFailure reason) {
            KIVLOG(INFO) << "signout failed";
            emit signOutFailed(reason);
        });
}

void Tokens::onSignOutSSLErrors(const QList<QSslError>& sslErrors)
{
    // Only logs. Unless the errors are ignored elsewhere, Qt fails the request and onSignOutReply
    // reports it.
    for (const QSslError& error : sslErrors)
        KIVLOG(WARNING) << error.errorString().toStdString();
}

void Tokens::refreshTokens(QNetworkAccessManager& manager, const QString& clientId, const QString& clientSecret)
{
    if (refreshToken_.isEmpty())
        throw NoTokens();
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    // QUrlQuery leaves a plus sign as it is, and form decoding would read that as a space.
    // Encoding first sends "a+b" as "a%2Bb"; the query keeps the existing escape.
    form.addQueryItem("refresh_token", QString::fromLatin1(QUrl::toPercentEncoding(refreshToken_)));
    form.addQueryItem("client_id", QString::fromLatin1(QUrl::toPercentEncoding(clientId)));
    form.addQueryItem("client_secret", QString::fromLatin1(QUrl::toPercentEncoding(clientSecret)));
    const QNetworkRequest request = CloudService::formRequest(CloudService::url(CloudEndpoints::TOKEN));
    QNetworkReply* reply = manager.post(request, form.query(QUrl::FullyEncoded).toUtf8());
    connect(reply, &QNetworkReply::finished, this, &Tokens::onRefreshReply);
}

void Tokens::onRefreshReply()
{
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            // Caught here because an exception must not escape a slot into Qt's event loop. The
            // return ensures one reply never emits both failure and success.
            try {
                storeTokenReply(reply->readAll());
            } catch (const CloudRequestUtility::InvalidJson&) {
                KIVLOG(WARNING) << "error in token json";
                emit tokensRefreshFailed(INVALID_REPLY);
                return;
            }
            emit tokensRefreshed();
        },
        [this](CommsFailure reason) {
            KIVLOG(WARNING) << "token refresh failure";
            emit tokensRefreshFailed(reason);
        });
}

}  // namespace kiv
