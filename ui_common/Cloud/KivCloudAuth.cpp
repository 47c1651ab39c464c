/*
 * Drives the sign-in from start-up to an authenticated user and keeps it alive. initialise leads
 * through the encryption key, the client credentials and the stored tokens; network steps continue
 * in the slots connected in the constructor. Without usable tokens a local listener waits for the
 * browser's redirect, whose code is exchanged for tokens, and then the user record is requested.
 * authenticated is emitted only from the two slots that handle that request's outcome. A timer or
 * a refused token starts a renewal, and when that cannot succeed a new sign-in begins.
 */
#include "ui_common/Cloud/KivCloudAuth.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "base/Log.h"
#include "ui_common/Cloud/API/API_User.h"
#include "ui_common/Cloud/API/API_Version.h"
#include "ui_common/Cloud/ClientCredentials.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/Tokens.h"

namespace kiv {

namespace {

// 80 bytes become a verifier of 108 Base64 characters, within the 43 to 128 that PKCE allows.
constexpr int kVerifierRandomBytes = 80;
// Sent as 32 hexadecimal digits, which need no escaping in an address.
constexpr int kStateRandomBytes = 16;
constexpr int kGrantCodeLength = 16;
// A browser's request line and headers fit easily; anything larger is not our redirect.
constexpr int kMaxRedirectRequestBytes = 16 * 1024;
// Names of dynamic properties on each browser socket: the bytes received so far, and whether an
// answer was written. Keeping them on the socket means they vanish with it.
constexpr const char* kRequestBufferProperty = "kivRedirectRequest";
constexpr const char* kRequestAnsweredProperty = "kivRedirectAnswered";

const QByteArray kSignedInPage =
    "<html><body><p>Signed in to KIVtransfer. This page can be closed.</p></body></html>";
const QByteArray kNotOursPage = "<html><body><p>Not a sign-in reply.</p></body></html>";
const QByteArray kSignInFailedPage =
    "<html><body><p>Signing in to KIVtransfer failed. This page can be closed.</p></body></html>";

// The service's codes are short printable texts; anything else in the redirect is not one.
bool isGrantCodeForm(const QString& code)
{
    return code.size() == kGrantCodeLength &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

// An empty result means that the generator failed, as both callers ask for more than zero bytes.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

}  // namespace

// The listener has this object as its parent and is deleted with it. The other four are created
// without a parent, so the destructor deletes them.
KivCloudAuth::KivCloudAuth()
    : loginListener_(new QTcpServer(this)),
      clientCredentials_(new ClientCredentials),
      tokens_(new Tokens),
      user_(new API_User),
      version_(new API_Version)
{
    // Comes before any request can fail, since a queued connection cannot carry the failure reason
    // until its type is registered.
    registerCommsFailureMetaType();
    connect(loginListener_, &QTcpServer::newConnection, this, &KivCloudAuth::onAuthReply);
    connect(clientCredentials_, &ClientCredentials::clientCredentialsRead, this,
            &KivCloudAuth::onClientCredentialsRead);
    connect(clientCredentials_, &ClientCredentials::clientCredentialsCreated, this,
            &KivCloudAuth::onClientCredentialsCreated);
    connect(clientCredentials_, &ClientCredentials::clientCredentialsFailed, this,
            &KivCloudAuth::onClientCredentialsFailed);
    connect(tokens_, &Tokens::signOutSuccessful, this, &KivCloudAuth::onSignOutSuccess);
    connect(tokens_, &Tokens::signOutFailed, this, &KivCloudAuth::onSignOutFailed);
    connect(tokens_, &Tokens::tokensRefreshed, this, &KivCloudAuth::onTokensRefreshed);
    connect(tokens_, &Tokens::tokensRefreshFailed, this, &KivCloudAuth::onTokensRefreshFailed);
    connect(user_, &API_User::userInfoSuccess, this, &KivCloudAuth::onUserInfoSuccess);
    connect(user_, &API_User::userInfoFailed, this, &KivCloudAuth::onUserInfoFailed);
    connect(version_, &API_Version::latestSoftwareVersionSuccess, this, &KivCloudAuth::onLatestVersionSuccess);
    connect(version_, &API_Version::latestSoftwareVersionFailed, this, &KivCloudAuth::onLatestVersionFailed);
    connect(version_, &API_Version::downloadSoftwareSuccess, this, &KivCloudAuth::onDownloadSoftwareSuccess);
    connect(version_, &API_Version::downloadSoftwareFailed, this, &KivCloudAuth::onDownloadSoftwareFailed);
    // Fires for every reply of manager_, whoever sent the request, in addition to the reply's own
    // finished signal.
    connect(&manager_, &QNetworkAccessManager::finished, this, &KivCloudAuth::onAnyReplyFinished);
    loginTimeout_.setSingleShot(true);
    connect(&loginTimeout_, &QTimer::timeout, this, &KivCloudAuth::onLoginTimeout);
    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshTokens(false); });
}

KivCloudAuth::~KivCloudAuth()
{
    // Runs before the data members are destroyed, so manager_ still exists while these objects go.
    delete version_;
    delete user_;
    delete tokens_;
    delete clientCredentials_;
}

// --- start-up -------------------------------------------------------------------------------

void KivCloudAuth::initialise(const std::wstring& folder, int clientType)
{
    // A repeated call may find a sign-in still waiting. Its listener would make the next listen
    // fail, and its time-out would end the new sign-in.
    stopLoginListener();
    credentialsFolder_ = folder;
    clientType_ = clientType;
    // The later steps read and write files encrypted with the key, so without one start-up ends
    // here.
    if (!getEncryptionKey()) {
        KIVLOG(WARNING) << "Failed to create encryption key";
        emit encryptionKeyValidStatus(false);
        emit allowNotAuthorised();
        return;
    }
    emit encryptionKeyValidStatus(true);
    getClientCredentials();
}

bool KivCloudAuth::getEncryptionKey()
{
    try {
        key_.load(credentialsFolder_);
        KIVLOG(INFO) << "key valid";
        return true;
    } catch (const EncryptionKey::NoKey&) {
        KIVLOG(INFO) << "Starting KIV client for the first time";
    } catch (const EncryptionKey::InvalidKey&) {
        KIVLOG(WARNING) << "Corrupt encryption key";
    }
    // A missing key and one of the wrong length end alike. The new key replaces the file, and
    // records sealed under the old key can no longer be unsealed, so credentials and tokens must
    // then be obtained anew.
    return generateNewEncryptionKey();
}

bool KivCloudAuth::generateNewEncryptionKey()
{
    try {
        key_.generateKey();
        // A key that cannot be saved counts as a failure although it would work in memory: files
        // sealed with it would be unreadable at the next start.
        key_.save(credentialsFolder_);
        KIVLOG(INFO) << "Initialising Key";
        return true;
    } catch (const EncryptionKey::InvalidKey&) {
        KIVLOG(WARNING) << "Failed to initialise key";
    } catch (const EncryptionKey::SaveKeyFailed&) {
        KIVLOG(WARNING) << "Failed to write key";
    }
    return false;
}

void KivCloudAuth::getClientCredentials()
{
    try {
        // Success is carried on by the clientCredentialsRead signal, not from here; only a failure
        // falls through to the registration below.
        clientCredentials_->readClientCredentialsFromFile(credentialsFolder_, key_);
        KIVLOG(INFO) << "Credentials valid";
        return;
    } catch (const ClientCredentials::NoClientCredentials&) {
        KIVLOG(INFO) << "Initialising installation";
    } catch (const ClientCredentials::InvalidClientCredentials&) {
        KIVLOG(WARNING) << "Corrupt installation credentials";
    }
    clientCredentials_->requestNewCredentials(manager_, clientType_);
}

void KivCloudAuth::onClientCredentialsRead()
{
    emit clientCredentialsValidStatus(true);
    checkTokens();
}

void KivCloudAuth::onClientCredentialsCreated()
{
    emit offlineStatus(false);
    emit clientCredentialsValidStatus(true);
    try {
        // The status true has already gone out, so a failed save is followed by false and the
        // later value holds. The sign-in does not start in that case.
        clientCredentials_->saveClientCredentials(credentialsFolder_, key_);
    } catch (const std::runtime_error&) {
        KIVLOG(WARNING) << "Failed to write client details";
        emit clientCredentialsValidStatus(false);
        return;
    }
    checkTokens();
}

void KivCloudAuth::onClientCredentialsFailed(CommsFailure commsFailure)
{
    if (commsFailure == NO_CONNECTION)
        emit offlineStatus(true);
    emit clientCredentialsValidStatus(false);
}

void KivCloudAuth::checkTokens()
{
    try {
        // Both the tokens and the user record must be readable. If either throws, the steps after
        // it are skipped and a new sign-in starts.
        tokens_->readTokens(credentialsFolder_, key_);
        user_->readUserInfo(credentialsFolder_, key_);
        KIVLOG(INFO) << "Already logged in";
        // Gives the coming user request its one renewal after a refusal; see onUserInfoFailed.
        userRequestRetried_ = false;
        scheduleRefresh();
        user_->requestUser(manager_, *tokens_);
        return;
    } catch (const Tokens::NoTokens&) {
        KIVLOG(INFO) << "Login required";
    } catch (const Tokens::InvalidTokens&) {
        KIVLOG(WARNING) << "Corrupt login tokens";
    } catch (const API_User::NoUserInfo&) {
        KIVLOG(WARNING) << "No user info";
    } catch (const API_User::InvalidUserInfo&) {
        KIVLOG(WARNING) << "Invalid user info";
    }
    startLogin();
}

// --- a new sign-in --------------------------------------------------------------------------

void KivCloudAuth::setLoginPorts(quint16 port, quint16 alternativePort)
{
    loginPort_ = port;
    alternativeLoginPort_ = alternativePort;
}

QString KivCloudAuth::redirectUri() const
{
    // Sent both in the authorise address and in the token request, where OAuth requires the same
    // value. portText_ is set by startLogin, so the result is meaningful only after that.
    return "http://localhost:" + portText_;
}

// The listener must be closed on entry. Qt refuses to listen on a server that already listens, so
// both attempts would fail and the sign-in would be reported as blocked.
void KivCloudAuth::startLogin()
{
    KIVLOG(INFO) << "Starting user login";
    // Only this machine may deliver the code.
    if (loginListener_->listen(QHostAddress::LocalHost, loginPort_)) {
        portText_ = QString::number(loginPort_);
    } else if (loginListener_->listen(QHostAddress::LocalHost, alternativeLoginPort_)) {
        KIVLOG(INFO) << "Using alternative port";
        portText_ = QString::number(alternativeLoginPort_);
    } else {
        KIVLOG(WARNING) << "Couldn't start http listener";
        KIVLOG(WARNING) << loginListener_->errorString().toStdString();
        emit loginBlocked();
        emit allowNotAuthorised();
        return;
    }
    // The listener is already open when the address goes out, so even a very quick redirect finds
    // it.
    loginTimeout_.start(loginTimeoutMs_);
    emit loginRequired(buildAuthoriseUrl());
}

void KivCloudAuth::stopLoginListener()
{
    loginTimeout_.stop();
    // Stops new connections only. Sockets already taken by onAuthReply stay open, which lets
    // onAuthReplyBytesReady stop the listener first and answer the browser afterwards.
    loginListener_->close();
}

QUrl KivCloudAuth::buildAuthoriseUrl()
{
    const QString challenge = generateCodeChallenge();
    // Fresh for each sign-in, so a redirect left over from an earlier one no longer matches. If
    // the generator fails this is empty, and onAuthReplyBytesReady then accepts no redirect at
    // all.
    loginState_ = randomBytes(kStateRandomBytes).toHex();
    QUrlQuery query;
    query.addQueryItem("response_type", "code");
    query.addQueryItem("client_id", clientCredentials_->getClientId());
    // The secret stays out of the address: the page's address is seen by the web view and
    // whatever it logs; the secret goes only in the token request.
    query.addQueryItem("redirect_uri", redirectUri());
    // Base64 may hold "+", "/" and "=", and QUrlQuery would leave a "+" as it is, which form
    // decoding reads as a space. Encoded beforehand, "a+b=" travels as "a%2Bb%3D".
    query.addQueryItem("code_challenge", QString::fromLatin1(QUrl::toPercentEncoding(challenge)));
    query.addQueryItem("code_challenge_method", "S256");
    query.addQueryItem("state", QString::fromLatin1(loginState_));
    return CloudService::url(CloudEndpoints::AUTHORISE, query);
}

QString KivCloudAuth::generateCodeChallenge()
{
    const QByteArray random = randomBytes(kVerifierRandomBytes);
    if (random.isEmpty())
        return {};
    // Kept for exchangeGrantCode, which sends the verifier itself; the browser only ever sees its
    // hash.
    codeVerifier_ = random.toBase64();
    // The hash is taken over the Base64 text, not over the random bytes. Its 32 bytes give 44
    // characters, the last one "=".
    return QString::fromLatin1(sha256(codeVerifier_).toBase64());
}

QByteArray KivCloudAuth::sha256(const QByteArray& data)
{
    // Empty input gives an empty result instead of the hash of nothing, so an empty return stands
    // for no usable digest.
    if (data.isEmpty())
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const auto size = static_cast<std::size_t>(data.size());
    if (EVP_Digest(data.constData(), size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length));
}

void KivCloudAuth::onAuthReply()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = loginListener_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, &KivCloudAuth::onAuthReplyBytesReady, Qt::UniqueConnection);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A browser sends its whole request at once. A connection still open after the limit
        // goes: an idle or trickling visitor would otherwise hold its socket for as long as
        // the program runs.
        QTimer::singleShot(redirectRequestTimeoutMs_, socket, [socket] {
            // Already disconnected, and deleteLater is on its way. With the socket as the timer's
            // context, the call is dropped altogether once the socket is gone.
            if (socket->state() == QAbstractSocket::UnconnectedState)
                return;
            // An answered connection that the browser has not closed is cut as well, but without
            // the log entry.
            if (!socket->property(kRequestAnsweredProperty).toBool())
                KIVLOG(INFO) << "Closed a sign-in listener connection that sent no whole request in time";
            socket->abort();
        });
    }
}

void KivCloudAuth::onAuthReplyBytesReady()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr) {
        KIVLOG(WARNING) << "onAuthReplyBytesReady: No socket available";
        emit authenticationFailed(LOGIN_CODE_FAILED);
        return;
    }
    // A second connection taken before the listener closed can still deliver bytes. The sign-in is
    // decided by then, so it must not start another exchange.
    if (!loginListener_->isListening()) {
        KIVLOG(WARNING) << "not listening for grant exchange";
        socket->abort();
        return;
    }
    // The request may come in pieces: judge it once its header is complete.
    QByteArray request = socket->property(kRequestBufferProperty).toByteArray() + socket->readAll();
    // Checked before looking for the end of the header, so a sender that never ends it cannot make
    // the buffer grow. Exactly 16384 bytes still pass.
    if (request.size() > kMaxRedirectRequestBytes) {
        answerBrowser(socket, 400, kNotOursPage);
        return;
    }
    if (!request.contains("\r\n\r\n")) {
        // Stored per socket, so pieces of two simultaneous connections do not mix. The next
        // readyRead puts its bytes behind these.
        socket->setProperty(kRequestBufferProperty, request);
        return;
    }
    // "GET /?code=abc&state=12 HTTP/1.1" splits into three parts, the second being the target. Any
    // other number of parts leaves the target empty and fails the test below.
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QUrl target = requestLine.size() == 3 ? QUrl::fromEncoded(requestLine[1]) : QUrl();
    const QUrlQuery query(target);
    // loginState_ is tested for emptiness on its own, because a request without a state parameter
    // would otherwise equal an empty one.
    const bool expected = requestLine.size() == 3 && requestLine[0] == "GET" &&
                          (target.path() == "/" || target.path().isEmpty()) && !loginState_.isEmpty() &&
                          query.queryItemValue("state", QUrl::FullyDecoded).toLatin1() == loginState_;
    if (!expected) {
        // A stray visitor (another page, a forged redirect): the sign-in goes on waiting.
        KIVLOG(INFO) << "Ignored a request that is not this sign-in's redirect";
        answerBrowser(socket, 404, kNotOursPage);
        return;
    }
    // This sign-in's redirect: whatever it holds, the sign-in is decided by it. The page says
    // "Signed in" only when a code came that can be exchanged.
    stopLoginListener();
    const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
    // Exactly 16 characters from "!" to "~"; a redirect that reports an error carries no code and
    // fails here on its size.
    if (!isGrantCodeForm(code)) {
        answerBrowser(socket, 400, kSignInFailedPage);
        KIVLOG(WARNING) << (code.size() == kGrantCodeLength ? "grant code malformed" : "grant code incorrect size");
        emit authenticationFailed(LOGIN_CODE_FAILED);
        return;
    }
    // The browser is answered before the exchange has run, so a later failure shows in
    // authenticationFailed and not on the page.
    answerBrowser(socket, 200, kSignedInPage);
    exchangeGrantCode(code);
}

void KivCloudAuth::answerBrowser(QTcpSocket* socket, int status, const QByteArray& page)
{
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    // Tells the timer set in onAuthReply that this connection was served. Answering does not close
    // the listener; that is left to the caller.
    socket->setProperty(kRequestAnsweredProperty, true);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(page.size()) +
                  "\r\nConnection: close\r\n\r\n" + page);
    // Qt closes the socket only after the pending bytes are written, so the page is not cut off.
    // abort would drop them.
    socket->disconnectFromHost();
}

void KivCloudAuth::onLoginTimeout()
{
    // A closed listener means the sign-in was already decided or stopped, so no second outcome may
    // be announced.
    if (!loginListener_->isListening())
        return;
    stopLoginListener();
    KIVLOG(WARNING) << "No sign-in redirect before the time-out";
    emit authenticationFailed(LOGIN_CODE_FAILED);
}

void KivCloudAuth::exchangeGrantCode(const QString& code)
{
    QUrlQuery form;
    form.addQueryItem("code", code);
    form.addQueryItem("redirect_uri", redirectUri());
    form.addQueryItem("client_id", clientCredentials_->getClientId());
    form.addQueryItem("client_secret", clientCredentials_->getClientSecret());
    form.addQueryItem("grant_type", "authorization_code");
    // Must be the very text that generateCodeChallenge hashed, as the service hashes it again and
    // compares. It is percent-encoded for the same reason as the challenge.
    form.addQueryItem("code_verifier",
                      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(codeVerifier_))));
    const QNetworkRequest request = CloudService::formRequest(CloudService::url(CloudEndpoints::TOKEN));
    QNetworkReply* reply = manager_.post(request, form.query().toUtf8());
    connect(reply, &QNetworkReply::finished, this, &KivCloudAuth::onTokenExchangeReply);
    connect(reply, &QNetworkReply::sslErrors, this, &KivCloudAuth::onTokenSSLError);
}

void KivCloudAuth::onTokenExchangeReply()
{
    // handleReply also takes the case of a missing sender, which arrives in the failure handler as
    // REQUEST_FAILED, and it schedules the reply's deletion.
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()),
        [this](QNetworkReply* reply) {
            try {
                tokens_->storeTokenReply(reply->readAll());
            } catch (const CloudRequestUtility::InvalidJson&) {
                KIVLOG(WARNING) << "error in token json";
                emit authenticationFailed(INVALID_REPLY);
                return;
            }
            // The tokens must be stored before these steps: they are written to disk, their expiry
            // sets the timer, and the user request is made with them. authenticated follows only
            // when that request is answered.
            saveTokens();
            scheduleRefresh();
            userRequestRetried_ = false;
            user_->requestUser(manager_, *tokens_);
        },
        [this](CommsFailure reason) {
            KIVLOG(WARNING) << "token exchange failure";
            emit authenticationFailed(reason);
        });
}

void KivCloudAuth::onTokenSSLError(const QList<QSslError>& sslErrors)
{
    // Only logs. As the errors are not ignored, Qt fails the request and onTokenExchangeReply
    // reports it.
    for (const QSslError& error : sslErrors)
        KIVLOG(INFO) << error.errorString().toStdString();
}

void KivCloudAuth::saveTokens()
{
    if (!saveLoginFiles_)
        return;
    try {
        tokens_->saveTokens(credentialsFolder_, key_);
    } catch (const std::runtime_error& e) {
        // The sign-in still holds in memory; the next start signs in again.
        KIVLOG(WARNING) << e.what();
    }
}

// --- the user record ------------------------------------------------------------------------

void KivCloudAuth::onUserInfoSuccess()
{
    emit offlineStatus(false);
    // A record that cannot be written does not spoil the sign-in; authenticated is emitted all the
    // same.
    if (saveLoginFiles_) {
        try {
            user_->saveUserInfo(credentialsFolder_, key_);
        } catch (const API_User::SaveUserInfoFailed& e) {
            KIVLOG(WARNING) << e.what();
        }
    }
    emit authenticated(user_->getFirstName(), user_->getLastName(), static_cast<uint>(user_->getUserLevel()));
}

void KivCloudAuth::onUserInfoFailed(CommsFailure commsFailure)
{
    // The first refusal renews the tokens and repeats the request. The flag stops a loop: if the
    // renewed token is refused too, the failure is reported.
    if (user_->wasRefused() && !userRequestRetried_) {
        userRequestRetried_ = true;
        refreshTokens(true);
        return;
    }
    if (commsFailure == NO_CONNECTION) {
        emit offlineStatus(true);
        // Only an unreachable service lets the record of the stored sign-in stand in; a
        // refused or failed request never signs anybody in.
        if (user_->hasUser()) {
            emit authenticated(user_->getFirstName(), user_->getLastName(), static_cast<uint>(user_->getUserLevel()));
            return;
        }
    }
    emit authenticationFailed(commsFailure);
}

void KivCloudAuth::handleGenericCloudSuccess()
{
    emit offlineStatus(false);
}

// --- keeping the tokens fresh ---------------------------------------------------------------

void KivCloudAuth::scheduleRefresh()
{
    // A timer planned for the previous tokens must not fire for the new ones, even if the checks
    // below plan nothing.
    refreshTimer_.stop();
    if (tokens_->getRefreshToken().isEmpty())
        return;
    DateTime now;
    now.setToNow();
    const DateTime expiry = tokens_->getExpiry();
    if (!expiry.isValidCalendarTime())
        return;
    // The margin makes the renewal start before the expiry, while the current token still works.
    const std::int64_t seconds = now.secondsUntil(expiry) - REFRESH_MARGIN_SECONDS;
    // A reply without a lifetime gives no time to plan for; a refusal renews those tokens.
    if (seconds <= 0)
        return;
    // The product is 64-bit and is capped at INT_MAX milliseconds, just under 25 days. A wait of
    // 30 days would be 2592000000 and overflow the timer's int; it is cut short and the renewal
    // simply comes early.
    refreshTimer_.start(static_cast<int>(std::min<std::int64_t>(seconds * 1000, INT_MAX)));
}

void KivCloudAuth::refreshTokens(bool thenRequestUser)
{
    // Set before the check below, so a caller that meets a renewal already under way still gets
    // its user request once that one ends. A later call with false does not clear it.
    requestUserAfterRefresh_ = requestUserAfterRefresh_ || thenRequestUser;
    if (refreshing_)
        return;
    try {
        tokens_->refreshTokens(manager_, clientCredentials_->getClientId(), clientCredentials_->getClientSecret());
        // Set only once the request was started: after a throw it stays false, or no later renewal
        // could begin. Both outcome slots reset it.
        refreshing_ = true;
        KIVLOG(INFO) << "Renewing login tokens";
    } catch (const Tokens::NoTokens&) {
        // The new sign-in requests the user itself, so the pending wish is dropped.
        requestUserAfterRefresh_ = false;
        KIVLOG(INFO) << "Login required";
        stopLoginListener();
        startLogin();
    }
}

void KivCloudAuth::onTokensRefreshed()
{
    refreshing_ = false;
    emit offlineStatus(false);
    saveTokens();
    scheduleRefresh();
    // Reads and clears the wish in one step, so the next timed renewal does not repeat the user
    // request.
    if (std::exchange(requestUserAfterRefresh_, false))
        user_->requestUser(manager_, *tokens_);
}

void KivCloudAuth::onTokensRefreshFailed(CommsFailure commsFailure)
{
    refreshing_ = false;
    // The waiting request came through onUserInfoFailed, which has already set
    // userRequestRetried_. Handing the failure back there therefore starts no further renewal but
    // goes on to the stored user record.
    const bool userWaiting = std::exchange(requestUserAfterRefresh_, false);
    if (commsFailure == NO_CONNECTION) {
        // Nothing to decide while the service is out of reach; the next refusal tries again.
        if (userWaiting)
            onUserInfoFailed(NO_CONNECTION);
        else
            emit offlineStatus(true);
        return;
    }
    KIVLOG(INFO) << "Login required";
    // Any failure other than a missing connection means that these tokens cannot be renewed here,
    // so the user signs in again. The listener is closed first, as startLogin requires.
    stopLoginListener();
    startLogin();
}

void KivCloudAuth::onAnyReplyFinished(QNetworkReply* reply)
{
    // Requests of other objects learn of a refused token only as a failure; the token is
    // renewed here so that the next request carries a good one.
    // The user request renews its own token (onUserInfoFailed).
    if (!CloudRequestUtility::isAuthorisationRefused(reply) || reply->url().path() == CloudEndpoints::USER)
        return;
    // A 401 to a request with other credentials, such as the Basic scheme, says nothing about the
    // access token, and without an access token there is nothing to renew.
    if (!reply->request().rawHeader("Authorization").startsWith("Bearer ") || tokens_->getAccessToken().isEmpty())
        return;
    refreshTokens(false);
}

// --- sign-out, version and installer --------------------------------------------------------

void KivCloudAuth::signOut()
{
    // Local tokens and the user record stay until the service confirms; a failed sign-out leaves
    // the user signed in.
    tokens_->signOut(manager_, clientCredentials_->getClientId());
}

void KivCloudAuth::onSignOutSuccess()
{
    emit offlineStatus(false);
    // Stopped first, so that no renewal is started for tokens that are about to be cleared.
    refreshTimer_.stop();
    tokens_->clearTokens(credentialsFolder_);
    user_->clearUserInfo(credentialsFolder_);
    emit signOutSuccess();
}

void KivCloudAuth::onSignOutFailed(CommsFailure commsFailure)
{
    if (commsFailure == NO_CONNECTION)
        emit offlineStatus(true);
    emit signOutFailed(commsFailure);
}

QString KivCloudAuth::getAccessToken() const
{
    return tokens_->getAccessToken();
}

quint32 KivCloudAuth::getClientNumber() const
{
    return clientCredentials_->getClientNumber();
}

void KivCloudAuth::requestLatestSoftwareVersion(const QString& tool, const QString& currentVersion)
{
    // Number and version are kept in version_ and have to be set before the request is made.
    version_->setClientNumber(getClientNumber());
    version_->setCurrentVersion(currentVersion);
    version_->requestLatestVersion(manager_, *tokens_, tool);
}

void KivCloudAuth::startSoftwareDownload(const QString& tool)
{
    // One connection, however often a download is started.
    connect(&downloadProgressTimer_, &QTimer::timeout, this, &KivCloudAuth::checkSoftwareDownloadProgress,
            Qt::UniqueConnection);
    // Progress is polled rather than pushed: each tick emits the current value until either
    // outcome slot stops the timer.
    downloadProgressTimer_.start(DOWNLOAD_PROGRESS_INTERVAL_MS);
    version_->downloadLatestSoftware(manager_, credentialsFolder_, *tokens_, tool);
}

void KivCloudAuth::checkSoftwareDownloadProgress()
{
    emit softwareDownloadProgress(version_->getDownloadProgress());
}

void KivCloudAuth::onLatestVersionSuccess()
{
    emit offlineStatus(false);
    emit softwareVersionSuccess(QString::fromUtf8(version_->getLatestVersion()),
                                QString::fromUtf8(version_->getUpdateLinkText()),
                                QString::fromUtf8(version_->getUpdateLinkUrl()));
}

void KivCloudAuth::onLatestVersionFailed(CommsFailure commsFailure)
{
    if (commsFailure == NO_CONNECTION)
        emit offlineStatus(true);
    emit softwareVersionFailed(commsFailure);
}

void KivCloudAuth::onDownloadSoftwareSuccess(QString filepath)
{
    emit offlineStatus(false);
    // Stopped before the success is announced, so no progress signal follows it.
    downloadProgressTimer_.stop();
    emit softwareDownloadSuccess(filepath);
}

void KivCloudAuth::onDownloadSoftwareFailed(CommsFailure commsFailure)
{
    if (commsFailure == NO_CONNECTION)
        emit offlineStatus(true);
    // A failed download is over: its progress no longer moves.
    downloadProgressTimer_.stop();
    emit downloadSoftwareFailed(commsFailure);
}

}  // namespace kiv
