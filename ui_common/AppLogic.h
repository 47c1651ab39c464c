#pragma once
// The application logic the family's desktop tools share: it owns the sign-in controller and
// shows its state to QML as properties (signed in, offline, failures, the user's names, the
// sign-in page), checks for a newer version after each sign-in, downloads and starts its
// installer, and uploads the error logs collected at start-up. A tool derives its workflow
// controller from it.
//
// A failed sign-in leaves `authorised` false and `failedLogin` true; calling checkAuth() again
// (the controller does on the next plug-in) starts the sign-in anew.
//
// A download of the installer is over once it has failed or its installer could not be started
// (`downloadingLatestSoftware` false); in the second case the program goes on, and
// `unstartedInstallerPath` names the file for the user to install by hand.

#include <memory>
#include <string>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "ui_common/Cloud/CommsFailure.h"
#include "ui_common/Utilities/AppPaths.h"
#include "ui_common/Utilities/LogFileInfo.h"

namespace kiv {

class API_ErrorLogEntries;
class API_ErrorLogFiles;
class KivAuthWindow;
class KivCloudAuth;

class AppLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool allowNotAuthorised READ allowNotAuthorised WRITE setAllowNotAuthorised NOTIFY
                   allowNotAuthorisedChanged)
    Q_PROPERTY(bool authorised READ authorised WRITE setAuthorised NOTIFY authorisedChanged)
    Q_PROPERTY(bool failedKey READ failedKey WRITE setFailedKey NOTIFY failedKeyChanged)
    Q_PROPERTY(bool failedClientCredentials READ failedClientCredentials WRITE setFailedClientCredentials NOTIFY
                   failedClientCredentialsChanged)
    Q_PROPERTY(bool failedLogin READ failedLogin WRITE setFailedLogin NOTIFY failedLoginChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)
    Q_PROPERTY(bool authWindowActive READ authWindowActive WRITE setAuthWindowActive NOTIFY authWindowActiveChanged)
    Q_PROPERTY(QUrl signoutUrl READ signoutUrl WRITE setSignoutUrl NOTIFY signoutUrlChanged)
    Q_PROPERTY(QUrl authUrl READ authUrl WRITE setAuthUrl NOTIFY authUrlChanged)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY firstNameChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY lastNameChanged)
    Q_PROPERTY(QString softwareVersion READ softwareVersion WRITE setSoftwareVersion NOTIFY softwareVersionChanged)
    Q_PROPERTY(QString latestSoftwareVersion READ latestSoftwareVersion WRITE setLatestSoftwareVersion NOTIFY
                   latestSoftwareVersionChanged)
    Q_PROPERTY(QString updateLinkText READ updateLinkText WRITE setUpdateLinkText NOTIFY updateLinkTextChanged)
    Q_PROPERTY(QString updateLinkUrl READ updateLinkUrl WRITE setUpdateLinkUrl NOTIFY updateLinkUrlChanged)
    Q_PROPERTY(bool softwareUpdateAvailable READ softwareUpdateAvailable WRITE setSoftwareUpdateAvailable NOTIFY
                   softwareUpdateAvailableChanged)
    Q_PROPERTY(bool downloadingLatestSoftware READ downloadingLatestSoftware WRITE setDownloadingLatestSoftware NOTIFY
                   downloadingLatestSoftwareChanged)
    Q_PROPERTY(float downloadSoftwareProgress READ downloadSoftwareProgress WRITE setDownloadSoftwareProgress NOTIFY
                   downloadSoftwareProgressChanged)
    Q_PROPERTY(QString unstartedInstallerPath READ unstartedInstallerPath WRITE setUnstartedInstallerPath NOTIFY
                   unstartedInstallerPathChanged)

public:
    explicit AppLogic(const AppPaths& appPaths);
    ~AppLogic() override;

    Q_INVOKABLE void checkAuth();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE virtual void signOut();
    Q_INVOKABLE void notifyFailedSignIn();
    Q_INVOKABLE void startLatestSoftwareDownload();
    Q_INVOKABLE void viewChangeLogInBrowser();

    void setErrorLogs(const QList<LogFileInfo>& logs) { errorLogs_ = logs; }
    void onAuthWindowClosed();
    KivCloudAuth& cloudAuth() { return *cloudAuth_; }
    const AppPaths& appPaths() const { return appPaths_; }

    bool allowNotAuthorised() const { return allowNotAuthorised_; }
    bool authorised() const { return authorised_; }
    bool failedKey() const { return failedKey_; }
    bool failedClientCredentials() const { return failedClientCredentials_; }
    bool failedLogin() const { return failedLogin_; }
    bool offlineMode() const { return offlineMode_; }
    bool authWindowActive() const { return authWindowActive_; }
    QUrl signoutUrl() const { return signoutUrl_; }
    QUrl authUrl() const { return authUrl_; }
    QString firstName() const { return firstName_; }
    QString lastName() const { return lastName_; }
    QString softwareVersion() const { return softwareVersion_; }
    QString latestSoftwareVersion() const { return latestSoftwareVersion_; }
    QString updateLinkText() const { return updateLinkText_; }
    QString updateLinkUrl() const { return updateLinkUrl_; }
    bool softwareUpdateAvailable() const { return softwareUpdateAvailable_; }
    bool downloadingLatestSoftware() const { return downloadingLatestSoftware_; }
    float downloadSoftwareProgress() const { return downloadSoftwareProgress_; }
    // The installer downloaded last, when it could not be started here; empty otherwise.
    QString unstartedInstallerPath() const { return unstartedInstallerPath_; }

    // Every setter notifies, even when the value is unchanged: QML bindings rely on it.
    void setAllowNotAuthorised(bool value);
    void setAuthorised(bool value);
    void setFailedKey(bool value);
    void setFailedClientCredentials(bool value);
    void setFailedLogin(bool value);
    void setOfflineMode(bool value);
    void setAuthWindowActive(bool value);
    void setSignoutUrl(const QUrl& value);
    void setAuthUrl(const QUrl& value);
    void setFirstName(const QString& value);
    void setLastName(const QString& value);
    void setSoftwareVersion(const QString& value);
    void setLatestSoftwareVersion(const QString& value);
    void setUpdateLinkText(const QString& value);
    void setUpdateLinkUrl(const QString& value);
    void setSoftwareUpdateAvailable(bool value);
    void setDownloadingLatestSoftware(bool value);
    void setDownloadSoftwareProgress(float value);
    void setUnstartedInstallerPath(const QString& value);

signals:
    void allowNotAuthorisedChanged();
    void authorisedChanged();
    void failedKeyChanged();
    void failedClientCredentialsChanged();
    void failedLoginChanged();
    void offlineModeChanged();
    void authWindowActiveChanged();
    void signoutUrlChanged();
    void authUrlChanged();
    void firstNameChanged();
    void lastNameChanged();
    void softwareVersionChanged();
    void latestSoftwareVersionChanged();
    void updateLinkTextChanged();
    void updateLinkUrlChanged();
    void softwareUpdateAvailableChanged();
    void downloadingLatestSoftwareChanged();
    void downloadSoftwareProgressChanged();
    void unstartedInstallerPathChanged();
    void authenticationComplete();
    void authenticationFailed();
    void quit();

public slots:
    void onAllowNotAuthorised();
    void onEncryptionKeyValidStatus(bool valid);
    void onClientCredentialsValidStatus(bool valid);
    void onLoginBlocked();
    void onOfflineStatus(bool offline);
    void onLoadAuthenticationWebView(QUrl url);
    void onDirectLoginRequestReply();
    virtual void onAuthenticationSuccess(QString firstName, QString lastName, uint userLevel);
    virtual void onAuthenticationFailed(CommsFailure commsFailure);
    void onSignOutSuccess();
    void onSignOutFailed(CommsFailure commsFailure);
    virtual void onSoftwareVersionSuccess(QString latestVersion, QString updateLinkText, QString updateLinkUrl);
    virtual void onSoftwareVersionFailed(CommsFailure commsFailure);
    void onDownloadSoftwareSuccess(QString filepath);
    virtual void onDownloadSoftwareFailed();
    void onDownloadSoftwareProgress(float progress);
    void onUploadErrorLogsSuccess();
    void onUploadErrorLogsFailed(CommsFailure commsFailure);
    void onLogFileUploadSuccess();
    void removeCompleteLogFiles();

protected:
    virtual void applyUserLevel(uint userLevel) = 0;
    virtual std::wstring getCredentialsFolder() = 0;
    virtual int getClientType() = 0;
    virtual void uploadLogTables() {}

    // Where the version history of `appName` is read when the cloud names no page.
    QString changeLogAddress() const;

private:
    std::unique_ptr<KivAuthWindow> loginWindow_;
    std::unique_ptr<KivCloudAuth> cloudAuth_;
    AppPaths appPaths_;
    bool allowNotAuthorised_ = false;
    bool authorised_ = false;
    bool failedKey_ = false;
    bool failedClientCredentials_ = false;
    bool failedLogin_ = false;
    bool offlineMode_ = false;
    bool authWindowActive_ = false;
    QUrl signoutUrl_;
    QUrl authUrl_;
    QString firstName_;
    QString lastName_;
    QString softwareVersion_;
    QString latestSoftwareVersion_;
    QString updateLinkText_;
    QString updateLinkUrl_;
    bool softwareUpdateAvailable_ = false;
    bool downloadingLatestSoftware_ = false;
    float downloadSoftwareProgress_ = 0.0f;
    QString unstartedInstallerPath_;
    QList<LogFileInfo> errorLogs_;
    std::unique_ptr<API_ErrorLogEntries> errorLogEntries_;
    std::unique_ptr<API_ErrorLogFiles> errorLogFiles_;
    QTimer removeLogsTimer_;
};

}  // namespace kiv
