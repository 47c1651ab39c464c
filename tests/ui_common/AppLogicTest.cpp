// The application logic over the stand-in service: sign-in state, version check, error-log
// upload and clean-up, installer start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "tests/ui_common/Utilities/TestLogFiles.h"
#include "ui_common/AppLogic.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/KivAuthWindow.h"
#include "ui_common/Cloud/KivCloudAuth.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;
using kiv::test::waitUntil;
namespace fs = std::filesystem;

namespace {

// Stands in for a concrete program: it records user levels and completed sign-ins in one list, so
// that tests can check their order, and counts log table uploads instead of making them.
class TestAppLogic : public AppLogic {
public:
    TestAppLogic(const AppPaths& paths, std::wstring folder) : AppLogic(paths), folder_(std::move(folder))
    {
        // Connected in the constructor, so that no completed sign-in can be missed.
        connect(this, &AppLogic::authenticationComplete, this, [this] { events.push_back("complete"); });
    }
    std::vector<std::string> events;
    int logTableUploads = 0;

protected:
    void applyUserLevel(uint level) override { events.push_back("level " + std::to_string(level)); }
    std::wstring getCredentialsFolder() override { return folder_; }
    int getClientType() override { return 1; }
    void uploadLogTables() override { ++logTableUploads; }

private:
    std::wstring folder_;
};

class AppLogicTest : public testing::Test {
protected:
    void SetUp() override
    {
        paths.setUpAppPaths("KIVtransfer", (root.path() / "data/KIVtransfer").string(),
                            (root.path() / "docs").string());
        app = std::make_unique<TestAppLogic>(paths, fs::path(paths.appDataFolder).wstring());
        // Ports are picked per test, so that the sign-in listener does not depend on fixed ones
        // being free.
        app->cloudAuth().setLoginPorts(kiv::test::freePort(), kiv::test::freePort());
        app->cloudAuth().setSaveLoginFiles(false);
        app->setSoftwareVersion("1.0.6.19");
    }

    // Goes through a whole sign-in: checkAuth leads to an address, browsing to it plays the user,
    // and the answer makes the application authorised. gtest's ASSERT macros need a void function,
    // and a failure leaves this helper only.
    void signIn()
    {
        app->checkAuth();
        ASSERT_TRUE(waitUntil([&] { return !app->authUrl().isEmpty(); }));
        EXPECT_EQ(kiv::test::browse(app->authUrl()).status, 200);
        ASSERT_TRUE(waitUntil([&] { return app->authorised(); }));
    }

    StandinCloud cloud;
    TempFolder root;
    AppPaths paths;
    std::unique_ptr<TestAppLogic> app;
};

TEST_F(AppLogicTest, SignInChecksTheVersionAndUploadsThenRemovesTheErrorLogs)
{
    QList<LogFileInfo> logs;
    for (const char* name : {"a.log", "b.log"}) {
        const auto file = kiv::test::writeLog(fs::path(paths.errorLogsFolder) / name,
                                              kiv::test::logText("KIVtransfer", "1.0.6.19",
                                                                 kiv::test::logEntry("WARNING", "w")),
                                              1);
        LogFileInfo info;
        info.parse(QString::fromStdString(file.string()));
        logs.append(info);
    }
    app->setErrorLogs(logs);
    // Created before the sign-in, because the message about the removed logs comes later and from
    // the event loop.
    kiv::log::ScopedObserver log;

    signIn();
    EXPECT_EQ(app->firstName(), "Ann");
    EXPECT_FALSE(app->failedLogin());
    EXPECT_TRUE(app->signoutUrl().isEmpty());  // client type 1: no sign-in window
    EXPECT_TRUE(app->authUrl().isEmpty());
    // The user level is applied before the sign-in is announced, so a listener to
    // authenticationComplete already finds the right level.
    EXPECT_EQ(app->events, (std::vector<std::string>{"level 2", "complete"}));

    // The log table upload follows the handling of the version answer, so waiting for it also
    // makes the version values below ready to check.
    ASSERT_TRUE(waitUntil([&] { return app->logTableUploads > 0; }));
    EXPECT_EQ(app->latestSoftwareVersion(), "1.0.7.0");
    EXPECT_TRUE(app->softwareUpdateAvailable());
    // The recorded query keeps a list of values for each key, hence the at(0) on each one.
    const QJsonObject query =
        cloud.requestsTo("/api/platform_software_version").at(0).toObject().value("query").toObject();
    EXPECT_EQ(query.value("tool").toArray().at(0).toString(), "KIVtransfer");
    EXPECT_EQ(query.value("currentVersion").toArray().at(0).toString(), "1.0.6.19");

    // Uploaded as entries and as files, then removed a little later.
    ASSERT_TRUE(waitUntil([&] { return log.contains("Removed 2 error logs"); }));
    // Two log files go out in one request of each kind, not in one request per file.
    EXPECT_EQ(cloud.requestsTo("/api/logs/software_error_entries").size(), 1);
    EXPECT_EQ(cloud.requestsTo("/api/logs/software_error_log_files").size(), 1);
    EXPECT_TRUE(kiv::test::filesIn(paths.errorLogsFolder).empty());

    // The spy exists before signOut is called, so the signal is caught however soon it comes.
    QSignalSpy signedOut(&app->cloudAuth(), &KivCloudAuth::signOutSuccess);
    app->signOut();
    ASSERT_TRUE(signedOut.wait(5'000));
    EXPECT_FALSE(app->authorised());
    EXPECT_EQ(app->firstName(), "");
    // Nobody left to sign out: reported, not thrown into QML.
    app->signOut();
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "No user signed in"));
}

TEST_F(AppLogicTest, AFailedSignInIsShownAndTriedAgain)
{
    // Without "times" this answer holds until it is unscripted, so client registration keeps
    // failing.
    cloud.script("/creg", {{"status", 500}, {"body", "{}"}});
    app->checkAuth();
    ASSERT_TRUE(waitUntil([&] { return app->failedClientCredentials(); }));
    EXPECT_TRUE(app->failedLogin());
    EXPECT_TRUE(app->allowNotAuthorised());
    EXPECT_FALSE(app->authorised());

    cloud.unscript("/creg");
    // With "times" at 1 only the first token exchange is refused; the signIn at the end meets the
    // normal answer and has to succeed.
    cloud.script("/oauth/token", {{"status", 400}, {"body", "{}"}, {"times", 1}});
    app->checkAuth();
    ASSERT_TRUE(waitUntil([&] { return !app->authUrl().isEmpty(); }));
    // The spy is set up before the browsing that provokes the failure. The page's own status is
    // not checked, because the refusal comes later, in the token exchange.
    QSignalSpy failed(app.get(), &AppLogic::authenticationFailed);
    kiv::test::browse(app->authUrl());
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }));
    EXPECT_TRUE(app->failedLogin());
    // The address is cleared after a failure, which lets signIn wait for a fresh one instead of
    // taking up the old.
    EXPECT_TRUE(app->authUrl().isEmpty());

    signIn();
    EXPECT_FALSE(app->failedLogin());
}

TEST_F(AppLogicTest, NoFreePortAllowsWorkingWithoutSignIn)
{
    QTcpServer first, second;
    const quint16 a = kiv::test::freePort();
    const quint16 b = kiv::test::freePort();
    // The test occupies both ports itself before handing them over, so the sign-in has nowhere to
    // listen for its answer.
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, a));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, b));
    app->cloudAuth().setLoginPorts(a, b);
    app->checkAuth();
    ASSERT_TRUE(waitUntil([&] { return app->failedLogin(); }));
    EXPECT_TRUE(app->allowNotAuthorised());
    EXPECT_TRUE(app->offlineMode());
    // Level 0 is applied without a "complete": the user may work, but is not signed in.
    EXPECT_EQ(app->events, std::vector<std::string>{"level 0"});
}

TEST_F(AppLogicTest, VersionAnswersDecideTheUpdate)
{
    const struct {
        const char* latest;
        const char* linkText;
        const char* linkUrl;
        bool available;
    } cases[] = {
        {"1.0.6.19", "", "", false},
        {"1.0.6.20", "What is new", "http://127.0.0.1/notes", true},
        {"1.0.7", "", "", true},
        {"1.0.5.99", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        app->onSoftwareVersionSuccess(c.latest, c.linkText, c.linkUrl);
        EXPECT_EQ(app->softwareUpdateAvailable(), c.available);
        // An empty link text falls back to "Details" and an empty address to the version history
        // page under the service's base address, so both properties always hold something to show.
        EXPECT_EQ(app->updateLinkText(), *c.linkText ? QString(c.linkText) : QString("Details"));
        EXPECT_EQ(app->updateLinkUrl(), *c.linkUrl
                                            ? QString(c.linkUrl)
                                            : CloudService::baseAddress() + "/display/KIVtransfer/Version+History");
    }
    // No error logs: nothing uploaded, so nothing is removed later.
    QTest::qWait(300);
    EXPECT_EQ(cloud.requests().size(), 0);
    // One upload for each of the four answers, whether or not it offers an update.
    EXPECT_EQ(app->logTableUploads, 4);
}

TEST_F(AppLogicTest, TheInstallerStartsOnlyWhenItCanRun)
{
    const fs::path folder = root.path() / "installers";
    fs::create_directory(folder);
    const fs::path marker = root.path() / "installer-ran";
    const fs::path installer = folder / "setup.sh";
    // The temporary stream closes the script at the end of the statement, so it is complete before
    // it is started. A file created this way has no execute permission, so the start must not
    // count on finding one.
    std::ofstream(installer) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";

    QSignalSpy quit(app.get(), &AppLogic::quit);
    app->onDownloadSoftwareSuccess(QString::fromStdString(installer.string()));
    EXPECT_EQ(quit.count(), 1);
    EXPECT_FLOAT_EQ(app->downloadSoftwareProgress(), 100.0f);
    // Waits for content and not just for the file: the shell creates the marker through the
    // redirection before echo has written to it.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    EXPECT_EQ(kiv::test::readFile(marker), "/SILENT\n");

    kiv::log::ScopedObserver log;
    const fs::path notAProgram = folder / "setup.bin";
    std::ofstream(notAProgram) << "\x01\x02 not a program";
    for (const fs::path& path : {folder / "missing.exe", notAProgram}) {
        app->onDownloadSoftwareSuccess(QString::fromStdString(path.string()));
        // The count stays at the 1 from the installer that did start: a failed launch must not
        // quit the program.
        EXPECT_EQ(quit.count(), 1) << path;
    }
    // The observer was created after the successful start, so the four messages belong to the two
    // failed launches alone.
    EXPECT_EQ(log.texts().size(), 4u);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Failed to launch downloaded software"));
}

// Here a downloaded installer cannot be started: the download is over all the same, and the
// program, which goes on, names the installer of the version offered where it lies, for the user
// to install by hand. The next download starts afresh; one that fails leaves nothing to name.
TEST_F(AppLogicTest, AnInstallerThatCannotStartIsNamedWhereItLies)
{
    // Scripted before the sign-in, because the version check runs as a result of it. The version
    // given here also becomes part of the installer's file name.
    cloud.script("/api/platform_software_version",
                 kiv::test::jsonAnswer({{"version", "9.9.9.9"}, {"updateLinkText", ""}, {"updateLinkUrl", ""}}));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return app->softwareUpdateAvailable(); }));
    EXPECT_EQ(app->latestSoftwareVersion(), "9.9.9.9");
    QSignalSpy quit(app.get(), &AppLogic::quit);
    kiv::log::ScopedObserver log;

    app->startLatestSoftwareDownload();
    EXPECT_TRUE(app->downloadingLatestSoftware());
    // The flag is up as soon as the download is requested and falls when it ends, also when the
    // launch after it fails.
    ASSERT_TRUE(waitUntil([&] { return !app->downloadingLatestSoftware(); }));
    const fs::path installer = fs::path(paths.appDataFolder) / "KIVtransfer_setup_9.9.9.9.exe";
    EXPECT_EQ(app->unstartedInstallerPath().toStdString(), installer.string());
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Failed to launch downloaded software"));
    EXPECT_EQ(quit.count(), 0);

    // From here on the download is refused, so the second attempt ends without an installer.
    cloud.script("/api/download_software", {{"status", 500}, {"body", "{}"}});
    app->startLatestSoftwareDownload();
    EXPECT_TRUE(app->downloadingLatestSoftware());
    // The old path is cleared when the new download starts, before its outcome is known; the check
    // after the failure shows that it does not come back.
    EXPECT_TRUE(app->unstartedInstallerPath().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !app->downloadingLatestSoftware(); }));
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Software download failed"));
    EXPECT_TRUE(app->unstartedInstallerPath().isEmpty());
    EXPECT_EQ(quit.count(), 0);
}

TEST_F(AppLogicTest, AFailedPageLoadSwitchesToOfflineMode)
{
    QSignalSpy offline(app.get(), &AppLogic::offlineModeChanged);
    // Sets offline mode to true, which gives the first of the two signals counted below;
    // setOfflineMode then writes the same value and gives the second.
    app->notifyFailedSignIn();
    EXPECT_TRUE(app->failedLogin());
    EXPECT_TRUE(app->offlineMode());
    EXPECT_TRUE(app->allowNotAuthorised());
    app->setOfflineMode(true);
    EXPECT_EQ(offline.count(), 2);  // every write notifies
}

TEST_F(AppLogicTest, ClientTypeZeroSignsInThroughItsOwnWindow)
{
    // The controller has not been told a client type yet: 0.
    const QUrl page = CloudService::url("/dialog/authorize");
    // Calls the handler directly, with no checkAuth before it, so no sign-in is running and the
    // window is tested on its own.
    app->onLoadAuthenticationWebView(page);
    EXPECT_TRUE(app->authWindowActive());
    EXPECT_EQ(app->signoutUrl(), CloudService::url("/signout_app"));
    EXPECT_EQ(app->authUrl(), page);
    // The window just opened is taken as the last in the application's list. The cast gives null
    // for a window of another type, which the assertion catches before the pointer is used.
    auto* window = qobject_cast<KivAuthWindow*>(QGuiApplication::topLevelWindows().last());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    QSignalSpy changed(window, &KivAuthWindow::signoutNeededChanged);
    window->setSignoutNeeded(true);
    EXPECT_EQ(changed.count(), 1);

    emit app->authenticationFailed();  // as after a failed sign-in: the window goes
    EXPECT_FALSE(app->authWindowActive());
    // The pointer is read after the window has gone from view, so closing may hide the object but
    // must not delete it on the spot.
    EXPECT_FALSE(window->isVisible());

    // A window closed by hand stops the listener as well.
    app->onLoadAuthenticationWebView(page);
    ASSERT_TRUE(app->authWindowActive());
    auto* second = qobject_cast<KivAuthWindow*>(QGuiApplication::topLevelWindows().last());
    ASSERT_NE(second, nullptr);
    // Closes the window as the user would, with no failure signal, so authWindowActive has to fall
    // because of the close itself.
    second->close();
    EXPECT_FALSE(app->authWindowActive());
}

}  // namespace
