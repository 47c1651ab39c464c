#pragma once
// Signs the user in to the cloud service and holds what every other cloud request needs: the
// program's one network access manager, the installation's client id and the access token.
//
// A new sign-in is the authorisation-code flow with PKCE: the caller has a web view load the
// address of loginRequired, the service redirects that view to a listener on the loopback
// address, and the code it carries is exchanged for tokens, after which the user record is
// asked for. Tokens are renewed with the refresh token before they expire and whenever the
// service refuses one; when that fails the sign-in is started again.

#include <string>

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "ui_common/Cloud/CommsFailure.h"
#include "ui_common/Cloud/EncryptionKey.h"

class QTcpServer;
class QTcpSocket;
class QNetworkReply;

namespace kiv {

class API_User;
class API_Version;
class ClientCredentials;
class Tokens;

class KivCloudAuth : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 LOGIN_PORT = 8080;
    static constexpr quint16 ALTERNATIVE_LOGIN_PORT = 8082;
    // How long the listener waits for the redirect of one sign-in.
    static constexpr int DEFAULT_LOGIN_TIMEOUT_MS = 600'000;
    // How long one connection to the listener may take to send its whole request. A browser
    // sends it at once; a connection still short of it is idle or trickling, and is closed.
    static constexpr int DEFAULT_REDIRECT_REQUEST_TIMEOUT_MS = 5000;
    static constexpr int DOWNLOAD_PROGRESS_INTERVAL_MS = 1000;
    // Tokens are renewed this long before they expire.
    static constexpr int REFRESH_MARGIN_SECONDS = 60;

    KivCloudAuth();
    ~KivCloudAuth() override;

    // Key, installation credentials, then a stored sign-in or a new one; results come as
    // signals. May be called again after a failure: a sign-in still waiting is dropped.
    void initialise(const std::wstring& folder, int clientType);
    void checkTokens();
    void stopLoginListener();
    // Throws Tokens::NoTokens when nobody is signed in.
    void signOut();
    void setSaveLoginFiles(bool save) { saveLoginFiles_ = save; }

    QString getAccessToken() const;
    quint32 getClientNumber() const;
    int getClientType() const { return clientType_; }
    QNetworkAccessManager& getNetworkAccessManager() { return manager_; }

    void requestLatestSoftwareVersion(const QString& tool, const QString& currentVersion);
    void startSoftwareDownload(const QString& tool);

    // The listener's ports and patience; tests move them off the well-known ports and shorten
    // the waits.
    void setLoginPorts(quint16 port, quint16 alternativePort);
    void setLoginTimeoutMs(int milliseconds) { loginTimeoutMs_ = milliseconds; }
    void setRedirectRequestTimeoutMs(int milliseconds) { redirectRequestTimeoutMs_ = milliseconds; }

signals:
    void allowNotAuthorised();
    void encryptionKeyValidStatus(bool valid);
    void clientCredentialsValidStatus(bool valid);
    void loginBlocked();
    void offlineStatus(bool offline);
    void loginRequired(QUrl url);
    void authenticated(QString firstName, QString lastName, uint userLevel);
    void authenticationFailed(CommsFailure commsFailure);
    void signOutSuccess();
    void signOutFailed(CommsFailure commsFailure);
    void softwareVersionSuccess(QString latestVersion, QString updateLinkText, QString updateLinkUrl);
    void softwareVersionFailed(CommsFailure commsFailure);
    void softwareDownloadSuccess(QString filepath);
    void downloadSoftwareFailed(CommsFailure commsFailure);
    void softwareDownloadProgress(float progress);

public slots:
    void onAuthReply();
    void onAuthReplyBytesReady();
    void onClientCredentialsRead();
    void onClientCredentialsCreated();
    void onClientCredentialsFailed(CommsFailure commsFailure);
    void onTokenExchangeReply();
    void onTokenSSLError(const QList<QSslError>& sslErrors);
    void onSignOutSuccess();
    void onSignOutFailed(CommsFailure commsFailure);
    void onUserInfoSuccess();
    void handleGenericCloudSuccess();
    void onUserInfoFailed(CommsFailure commsFailure);
    void onLatestVersionSuccess();
    void onLatestVersionFailed(CommsFailure commsFailure);
    void onDownloadSoftwareSuccess(QString filepath);
    void onDownloadSoftwareFailed(CommsFailure commsFailure);
    void checkSoftwareDownloadProgress();

private slots:
    void onLoginTimeout();
    void onTokensRefreshed();
    void onTokensRefreshFailed(CommsFailure commsFailure);
    void onAnyReplyFinished(QNetworkReply* reply);

private:
    void startLogin();
    bool getEncryptionKey();
    bool generateNewEncryptionKey();
    void getClientCredentials();
    QUrl buildAuthoriseUrl();
    QString generateCodeChallenge();
    static QByteArray sha256(const QByteArray& data);
    void exchangeGrantCode(const QString& code);
    void answerBrowser(QTcpSocket* socket, int status, const QByteArray& page);
    QString redirectUri() const;
    // Renews the tokens; without a refresh token, or when renewing fails, signs in anew.
    void refreshTokens(bool thenRequestUser);
    void scheduleRefresh();
    void saveTokens();

    QTcpServer* loginListener_;
    QNetworkAccessManager manager_;
    QByteArray codeVerifier_;
    QByteArray loginState_;
    std::wstring credentialsFolder_;
    int clientType_ = 0;
    EncryptionKey key_;
    ClientCredentials* clientCredentials_;
    Tokens* tokens_;
    API_User* user_;
    API_Version* version_;
    QString portText_;
    bool saveLoginFiles_ = true;
    QTimer downloadProgressTimer_;
    QTimer loginTimeout_;
    QTimer refreshTimer_;
    quint16 loginPort_ = LOGIN_PORT;
    quint16 alternativeLoginPort_ = ALTERNATIVE_LOGIN_PORT;
    int loginTimeoutMs_ = DEFAULT_LOGIN_TIMEOUT_MS;
    int redirectRequestTimeoutMs_ = DEFAULT_REDIRECT_REQUEST_TIMEOUT_MS;
    bool refreshing_ = false;
    bool requestUserAfterRefresh_ = false;
    // The user request already went again after a refused token; a second refusal is final.
    bool userRequestRetried_ = false;
};

}  // namespace kiv
