/*
 * Drives sign-in and sign-out, the search for and launch of a newer installer, and the upload of
 * error logs from earlier runs, and publishes the results as properties with change signals.
 * Requests go out through KivCloudAuth and the two error log uploaders, and their answers come
 * back as signals to the slots here. The steps form a chain: a successful sign-in asks for the
 * latest software version, the answer to that starts the log uploads, and a successful file upload
 * starts the timer that deletes the local logs. A break anywhere in the chain leaves the later
 * steps undone, so logs stay on disk until a run gets through.
 */
#include "ui_common/AppLogic.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QProcess>
#include <QScreen>
#include <QVersionNumber>
#include <QWindow>

#include "base/Log.h"
#include "ui_common/Cloud/API/API_ErrorLogEntries.h"
#include "ui_common/Cloud/API/API_ErrorLogFiles.h"
#include "ui_common/Cloud/CloudEndpoints.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/KivAuthWindow.h"
#include "ui_common/Cloud/KivCloudAuth.h"
#include "ui_common/Cloud/Tokens.h"
#include "ui_common/Utilities/storeAndNotify.h"

namespace kiv {

namespace {

// Wait between a reported log file upload and the deletion of the local files.
constexpr int kRemoveLogsDelayMs = 2000;
// Share of the screen's available height that the login window takes; its width then follows from
// the aspect below.
constexpr double kLoginWindowHeightShare = 0.45;
constexpr float kLoginWindowAspect = 1.1428572f;  // 8:7

}  // namespace

// Only wires things up: the connections are made before checkAuth() or signIn() can be called, so
// no answer arrives without a slot to take it.
AppLogic::AppLogic(const AppPaths& appPaths)
    : appPaths_(appPaths),
      errorLogEntries_(std::make_unique<API_ErrorLogEntries>()),
      errorLogFiles_(std::make_unique<API_ErrorLogFiles>())
{
    cloudAuth_ = std::make_unique<KivCloudAuth>();
    KivCloudAuth* auth = cloudAuth_.get();
    connect(auth, &KivCloudAuth::allowNotAuthorised, this, &AppLogic::onAllowNotAuthorised);
    connect(auth, &KivCloudAuth::encryptionKeyValidStatus, this, &AppLogic::onEncryptionKeyValidStatus);
    connect(auth, &KivCloudAuth::clientCredentialsValidStatus, this, &AppLogic::onClientCredentialsValidStatus);
    connect(auth, &KivCloudAuth::loginBlocked, this, &AppLogic::onLoginBlocked);
    connect(auth, &KivCloudAuth::offlineStatus, this, &AppLogic::onOfflineStatus);
    connect(auth, &KivCloudAuth::loginRequired, this, &AppLogic::onLoadAuthenticationWebView);
    connect(auth, &KivCloudAuth::authenticated, this, &AppLogic::onAuthenticationSuccess);
    connect(auth, &KivCloudAuth::authenticationFailed, this, &AppLogic::onAuthenticationFailed);
    connect(auth, &KivCloudAuth::signOutSuccess, this, &AppLogic::onSignOutSuccess);
    connect(auth, &KivCloudAuth::signOutFailed, this, &AppLogic::onSignOutFailed);
    connect(auth, &KivCloudAuth::softwareVersionSuccess, this, &AppLogic::onSoftwareVersionSuccess);
    connect(auth, &KivCloudAuth::softwareVersionFailed, this, &AppLogic::onSoftwareVersionFailed);
    connect(auth, &KivCloudAuth::softwareDownloadSuccess, this, &AppLogic::onDownloadSoftwareSuccess);
    // The reason is dropped here because a failed download is handled the same way whatever caused
    // it.
    connect(auth, &KivCloudAuth::downloadSoftwareFailed, this, [this](CommsFailure) { onDownloadSoftwareFailed(); });
    connect(auth, &KivCloudAuth::softwareDownloadProgress, this, &AppLogic::onDownloadSoftwareProgress);
    connect(errorLogEntries_.get(), &API_ErrorLogEntries::uploadErrorLogsSuccess, this,
            &AppLogic::onUploadErrorLogsSuccess);
    connect(errorLogEntries_.get(), &API_ErrorLogEntries::uploadErrorLogsFailed, this,
            &AppLogic::onUploadErrorLogsFailed);
    // Of the upload signals connected here, this is the only one that leads to deleting files.
    connect(errorLogFiles_.get(), &API_ErrorLogFiles::uploadErrorLogFilesSuccess, this,
            &AppLogic::onLogFileUploadSuccess);
    removeLogsTimer_.setSingleShot(true);
    connect(&removeLogsTimer_, &QTimer::timeout, this, &AppLogic::removeCompleteLogFiles);
}

// Defaulted here, where the headers of the cloud classes are included: unique_ptr needs the
// complete type to delete what it holds.
AppLogic::~AppLogic() = default;

// --- signing in -----------------------------------------------------------------------------

void AppLogic::checkAuth()
{
    KIVLOG(INFO) << "Checking authorisation";
    // Nothing is returned to the caller; what comes of the check arrives through the slots
    // connected in the constructor.
    cloudAuth_->initialise(getCredentialsFolder(), getClientType());
}

void AppLogic::signIn()
{
    cloudAuth_->checkTokens();
}

void AppLogic::signOut()
{
    KIVLOG(INFO) << "Signing out user";
    try {
        // The names and the authorised flag are not cleared here but in onSignOutSuccess(), so
        // they stay as they are until that signal comes.
        cloudAuth_->signOut();
    } catch (const Tokens::NoTokens&) {
        // Called from QML: nobody signed in is nothing to sign out, not a reason to end.
        KIVLOG(WARNING) << "No user signed in";
    }
}

void AppLogic::onAllowNotAuthorised()
{
    // Work goes on without a user: the lowest-numbered level passed in this code, 0, is applied
    // and the mode becomes offline.
    setAllowNotAuthorised(true);
    applyUserLevel(0);
    setOfflineMode(true);
}

void AppLogic::onEncryptionKeyValidStatus(bool valid)
{
    // The signal says valid while the property says failed, hence the negation.
    setFailedKey(!valid);
}

void AppLogic::onClientCredentialsValidStatus(bool valid)
{
    setFailedClientCredentials(!valid);
    // Only valid credentials yield a client number for the log entries. Invalid ones count as a
    // failed login, but work without a sign-in is allowed. A later valid report clears
    // failedClientCredentials_ alone; failedLogin_ waits for onAuthenticationSuccess().
    if (valid) {
        errorLogEntries_->setClientNumber(cloudAuth_->getClientNumber());
    } else {
        setAllowNotAuthorised(true);
        setFailedLogin(true);
    }
}

void AppLogic::onLoginBlocked()
{
    setFailedLogin(true);
}

void AppLogic::onOfflineStatus(bool offline)
{
    setOfflineMode(offline);
}

void AppLogic::onLoadAuthenticationWebView(QUrl url)
{
    // Client type 0 gets a login window created here; for any other type only the address is
    // published.
    if (cloudAuth_->getClientType() != 0) {
        setAuthUrl(url);
        return;
    }
    // Both addresses are set before the window is created, since the window is given this object
    // and can read them from the start.
    setSignoutUrl(CloudService::url(CloudEndpoints::SIGN_OUT_PAGE));
    setAuthUrl(url);
    // Destroys an earlier login window first; assigning the new one alone would build it while the
    // old one still existed.
    loginWindow_.reset();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a height of 768 is assumed: 0.45 * 768 = 345.6 gives a height of 346, and
    // 346 * 1.1428572 = 395.4 a width of 395.
    const double available = screen != nullptr ? screen->availableGeometry().height() : 768.0;
    const int height = qRound(kLoginWindowHeightShare * available);
    const int width = qRound(height * kLoginWindowAspect);
    loginWindow_ = std::make_unique<KivAuthWindow>(width, height, this);
    // Must come before show(): a change of modality does not take effect on a window already
    // visible.
    loginWindow_->setModality(Qt::ApplicationModal);
    loginWindow_->show();
    loginWindow_->raise();
}

void AppLogic::onDirectLoginRequestReply()
{
    // Works only as a slot of the reply's own signal, because sender() is null in a plain call.
    // The body is read and discarded, and a failure is only logged; no property changes.
    CloudRequestUtility::handleReply(
        qobject_cast<QNetworkReply*>(sender()), [](QNetworkReply* reply) { reply->readAll(); },
        [](CommsFailure reason) {
            KIVLOG(INFO) << "Couldn't authenticate";
            if (reason == NO_CONNECTION)
                KIVLOG(INFO) << "Couldn't contact server";
        });
}

void AppLogic::onAuthenticationSuccess(QString firstName, QString lastName, uint userLevel)
{
    setFirstName(firstName);
    setLastName(lastName);
    setAuthorised(true);
    setFailedLogin(false);
    setAuthUrl(QUrl());
    applyUserLevel(userLevel);
    // Emitted after the properties are set, so that a listener reads the new user's name, level
    // and authorised flag.
    emit authenticationComplete();
    // softwareVersion_ has to be set by now: it goes out with the request, and the answer is
    // compared with it.
    cloudAuth_->requestLatestSoftwareVersion(QString::fromStdString(appPaths_.appName), softwareVersion_);
}

// As after a success, the properties change before the signal goes out. authorised_ is left as it
// was.
void AppLogic::onAuthenticationFailed(CommsFailure)
{
    setAuthUrl(QUrl());
    setFailedLogin(true);
    emit authenticationFailed();
}

void AppLogic::onSignOutSuccess()
{
    setFirstName(QString());
    setLastName(QString());
    setAuthorised(false);
}

// Deliberately without effect on the state: the user's names and authorised flag stay, as the
// sign-out did not happen.
void AppLogic::onSignOutFailed(CommsFailure) {}

void AppLogic::notifyFailedSignIn()
{
    // Unlike onAuthenticationFailed(), this also switches to offline work without a user, and it
    // emits no authenticationFailed().
    KIVLOG(WARNING) << "Failed sign in, going to offline mode";
    setFailedLogin(true);
    setOfflineMode(true);
    setAllowNotAuthorised(true);
}

void AppLogic::onAuthWindowClosed()
{
    // The window object is not destroyed here; that happens when the next login page is loaded or
    // this object goes.
    cloudAuth_->stopLoginListener();
    setAuthWindowActive(false);
}

// --- version, installer ---------------------------------------------------------------------

QString AppLogic::changeLogAddress() const
{
    // The fallback link when the version answer brings none. The application name becomes a path
    // segment as it stands, so for KIVtransfer the path is /display/KIVtransfer/Version+History.
    return CloudService::baseAddress() + "/display/" + QString::fromStdString(appPaths_.appName) + "/Version+History";
}

void AppLogic::onSoftwareVersionSuccess(QString latestVersion, QString updateLinkText, QString updateLinkUrl)
{
    setLatestSoftwareVersion(latestVersion);
    setUpdateLinkText(updateLinkText.isEmpty() ? QString("Details") : updateLinkText);
    setUpdateLinkUrl(updateLinkUrl.isEmpty() ? changeLogAddress() : updateLinkUrl);
    // Compared number by number, not as text: 1.9 is older than 1.10, which a string comparison
    // would turn round. Equal versions give false, and so does a latest version that cannot be
    // parsed, as an empty version number is not greater than any other. latestSoftwareVersion_
    // must therefore be stored first.
    setSoftwareUpdateAvailable(QVersionNumber::fromString(softwareVersion_) <
                               QVersionNumber::fromString(latestSoftwareVersion_));
    QNetworkAccessManager& manager = cloudAuth_->getNetworkAccessManager();
    // Called even with no logs to send, whereas the file upload below is skipped for an empty
    // list.
    errorLogEntries_->uploadErrorLogs(manager, cloudAuth_->getAccessToken(), errorLogs_);
    if (!errorLogs_.isEmpty())
        errorLogFiles_->uploadErrorLogFiles(manager, cloudAuth_->getAccessToken(), errorLogs_);
    uploadLogTables();
}

// Without a version answer the update properties keep their values and no logs are uploaded in
// this round.
void AppLogic::onSoftwareVersionFailed(CommsFailure) {}

void AppLogic::startLatestSoftwareDownload()
{
    // Forgets an installer left from an earlier attempt, so that a path found after this download
    // belongs to this download.
    setUnstartedInstallerPath(QString());
    cloudAuth_->startSoftwareDownload(QString::fromStdString(appPaths_.appName));
    setDownloadSoftwareProgress(0.0f);
    setDownloadingLatestSoftware(true);
}

void AppLogic::onDownloadSoftwareProgress(float progress)
{
    setDownloadSoftwareProgress(progress);
}

void AppLogic::onDownloadSoftwareSuccess(QString filepath)
{
    KIVLOG(INFO) << "New version of software downloaded successfully";
    setDownloadSoftwareProgress(100.0f);
    // The installer is started only once we made it executable ourselves; a start that fails is
    // reported at once rather than retried behind a frozen window.
    QFile installer(filepath);
    // Adds to the permissions the file already has instead of replacing them.
    const bool executable = installer.setPermissions(installer.permissions() | QFileDevice::ReadOwner |
                                                     QFileDevice::ExeOwner);
    const QStringList arguments = appPaths_.appName == "KIVtransfer" ? QStringList{"/SILENT"} : QStringList{};
    // If the permissions could not be set, the start is not even tried. The installer runs
    // detached so that it outlives this process, which is about to quit.
    if (!executable || !QProcess::startDetached(filepath, arguments)) {
        KIVLOG(WARNING) << "Failed to launch downloaded software";
        // Named before the download is said to be over: whoever hears of its end finds it.
        setUnstartedInstallerPath(filepath);
        setDownloadingLatestSoftware(false);
        return;
    }
    KIVLOG(INFO) << "Closing application to launch setup";
    // downloadingLatestSoftware_ stays true on this path: the application is expected to end, not
    // to return to its state before the download.
    emit quit();
}

// unstartedInstallerPath_ stays empty here, which tells a failed download from one that arrived
// but could not be launched.
void AppLogic::onDownloadSoftwareFailed()
{
    KIVLOG(WARNING) << "Software download failed";
    setDownloadingLatestSoftware(false);
}

void AppLogic::viewChangeLogInBrowser()
{
    QDesktopServices::openUrl(QUrl(updateLinkUrl_));
}

// --- error logs -----------------------------------------------------------------------------

void AppLogic::onUploadErrorLogsSuccess() {}

// Neither outcome of the entries upload touches the files; their deletion hangs on the file upload
// alone.
void AppLogic::onUploadErrorLogsFailed(CommsFailure) {}

void AppLogic::onLogFileUploadSuccess()
{
    // Starting a running timer restarts it: successes at 0 s and 1.5 s lead to a single deletion
    // at 3.5 s.
    removeLogsTimer_.start(kRemoveLogsDelayMs);
}

void AppLogic::removeCompleteLogFiles()
{
    int removed = 0;
    for (const LogFileInfo& log : errorLogs_) {
        QFile file(log.getPath());
        // A file that cannot be removed is logged and skipped, and the rest are still tried: with
        // three logs of which one is locked, there is one warning and the count is 2.
        if (file.remove())
            ++removed;
        else
            KIVLOG(WARNING) << file.errorString().toStdString();
    }
    KIVLOG(INFO) << "Removed " << removed << " error logs";
}

// --- properties -----------------------------------------------------------------------------

void AppLogic::setAllowNotAuthorised(bool value)
{
    // The setters pair a member with its change signal. Code in this class should go through them
    // too, since writing the member directly would leave QML bindings showing the old value.
    storeAndNotify(this, allowNotAuthorised_, value, &AppLogic::allowNotAuthorisedChanged);
}
void AppLogic::setAuthorised(bool value) { storeAndNotify(this, authorised_, value, &AppLogic::authorisedChanged); }
void AppLogic::setFailedKey(bool value) { storeAndNotify(this, failedKey_, value, &AppLogic::failedKeyChanged); }
void AppLogic::setFailedClientCredentials(bool value)
{
    storeAndNotify(this, failedClientCredentials_, value, &AppLogic::failedClientCredentialsChanged);
}
void AppLogic::setFailedLogin(bool value) { storeAndNotify(this, failedLogin_, value, &AppLogic::failedLoginChanged); }
void AppLogic::setOfflineMode(bool value) { storeAndNotify(this, offlineMode_, value, &AppLogic::offlineModeChanged); }
void AppLogic::setAuthWindowActive(bool value)
{
    storeAndNotify(this, authWindowActive_, value, &AppLogic::authWindowActiveChanged);
}
void AppLogic::setSignoutUrl(const QUrl& value) { storeAndNotify(this, signoutUrl_, value, &AppLogic::signoutUrlChanged); }
void AppLogic::setAuthUrl(const QUrl& value) { storeAndNotify(this, authUrl_, value, &AppLogic::authUrlChanged); }
void AppLogic::setFirstName(const QString& value) { storeAndNotify(this, firstName_, value, &AppLogic::firstNameChanged); }
void AppLogic::setLastName(const QString& value) { storeAndNotify(this, lastName_, value, &AppLogic::lastNameChanged); }
void AppLogic::setSoftwareVersion(const QString& value)
{
    storeAndNotify(this, softwareVersion_, value, &AppLogic::softwareVersionChanged);
}
void AppLogic::setLatestSoftwareVersion(const QString& value)
{
    storeAndNotify(this, latestSoftwareVersion_, value, &AppLogic::latestSoftwareVersionChanged);
}
void AppLogic::setUpdateLinkText(const QString& value)
{
    storeAndNotify(this, updateLinkText_, value, &AppLogic::updateLinkTextChanged);
}
void AppLogic::setUpdateLinkUrl(const QString& value)
{
    storeAndNotify(this, updateLinkUrl_, value, &AppLogic::updateLinkUrlChanged);
}
void AppLogic::setSoftwareUpdateAvailable(bool value)
{
    storeAndNotify(this, softwareUpdateAvailable_, value, &AppLogic::softwareUpdateAvailableChanged);
}
void AppLogic::setDownloadingLatestSoftware(bool value)
{
    storeAndNotify(this, downloadingLatestSoftware_, value, &AppLogic::downloadingLatestSoftwareChanged);
}
void AppLogic::setDownloadSoftwareProgress(float value)
{
    storeAndNotify(this, downloadSoftwareProgress_, value, &AppLogic::downloadSoftwareProgressChanged);
}
void AppLogic::setUnstartedInstallerPath(const QString& value)
{
    storeAndNotify(this, unstartedInstallerPath_, value, &AppLogic::unstartedInstallerPathChanged);
}

}  // namespace kiv
