// The sign-in against the stand-in service. A QNetworkAccessManager that follows the authorise
// page's redirect plays the browser's part; raw sockets play stray visitors of the listener.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/KivCloudAuth.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;
using kiv::test::browse;
using kiv::test::freePort;
using kiv::test::waitUntil;

namespace {

class KivCloudAuthTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        // Both ports must be known before makeAuth(), which hands them to the controller.
        port = freePort();
        alternativePort = freePort();
        makeAuth();
    }

    // A new controller in `auth` on the test's ports, writing no login files, watched.
    void makeAuth()
    {
        // The assignment destroys the previous controller. Its spies record nothing more from then
        // on, and watch() replaces them with empty ones.
        auth = std::make_unique<KivCloudAuth>();
        auth->setLoginPorts(port, alternativePort);
        auth->setSaveLoginFiles(false);
        watch();
    }

    // Spies on the controller in `auth`.
    void watch()
    {
        loginRequired = std::make_unique<QSignalSpy>(auth.get(), &KivCloudAuth::loginRequired);
        authenticated = std::make_unique<QSignalSpy>(auth.get(), &KivCloudAuth::authenticated);
        failed = std::make_unique<QSignalSpy>(auth.get(), &KivCloudAuth::authenticationFailed);
        credentialsStatus = std::make_unique<QSignalSpy>(auth.get(), &KivCloudAuth::clientCredentialsValidStatus);
        offline = std::make_unique<QSignalSpy>(auth.get(), &KivCloudAuth::offlineStatus);
    }

    // Starts the controller and returns the address it wants opened in a browser. If none comes,
    // the test is marked as failed and an empty QUrl is returned; ASSERT_TRUE can't be used in a
    // function that returns a value. The wait is over at once if loginRequired already holds a
    // signal, so a second call on the same controller needs the spy cleared first.
    QUrl startSignIn()
    {
        auth->initialise(folder.path().wstring(), 1);
        EXPECT_TRUE(waitUntil([&] { return loginRequired->count() > 0; }));
        return loginRequired->isEmpty() ? QUrl() : loginRequired->last().at(0).toUrl();
    }

    // Sends raw bytes to the listener, in pieces 100 ms apart; the answer's status line.
    QByteArray visit(const QList<QByteArray>& pieces, quint16 listenerPort)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, listenerPort);
        // The tests use this answer to see that the listener has closed its port.
        if (!socket.waitForConnected(2'000))
            return "not connected";
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            socket.flush();
            // The listener runs in this same process, so the event loop has to turn for it to read
            // a piece before the next one is written.
            QTest::qWait(100);
        }
        // Ends on an answer or on a close by the listener. After a close without an answer the
        // result is empty, since split() gives one empty piece for empty input.
        waitUntil([&] { return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState; },
                  2'000);
        return socket.readAll().split('\r').first();
    }

    // The value a request must carry for the listener to take it as the redirect of this sign-in.
    static QString state(const QUrl& url) { return QUrlQuery(url).queryItemValue("state"); }

    StandinCloud cloud;
    TempFolder folder;
    quint16 port = 0;
    quint16 alternativePort = 0;
    // Declared after the service and before the spies, so the spies go first, then the controller,
    // and the server stops last.
    std::unique_ptr<KivCloudAuth> auth;
    std::unique_ptr<QSignalSpy> loginRequired, authenticated, failed, credentialsStatus, offline;
};

TEST_F(KivCloudAuthTest, FirstStartRegistersSignsInAndSignsOut)
{
    // In place before the controller starts, so that the messages of initialise() are caught.
    kiv::log::ScopedObserver log;
    const QUrl url = startSignIn();
    EXPECT_TRUE(log.contains("Starting KIV client for the first time"));
    EXPECT_TRUE(log.contains("Initialising Key"));
    EXPECT_TRUE(log.contains("Initialising installation"));
    EXPECT_TRUE(log.contains("Login required"));
    EXPECT_TRUE(log.contains("Starting user login"));
    ASSERT_EQ(credentialsStatus->count(), 1);
    EXPECT_TRUE(credentialsStatus->at(0).at(0).toBool());
    // Written even though makeAuth() turned the saving of login files off; that setting governs
    // the file checked after the sign-in.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "1170138.k"));

    const QUrlQuery query(url);
    EXPECT_EQ(url.path(), "/dialog/authorize");
    // Decoded in full because the address stands percent-encoded within the query. With both ports
    // free, the first one is used.
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "http://localhost:" + QString::number(port));
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_FALSE(query.hasQueryItem("client_secret"));
    EXPECT_EQ(state(url).size(), 32);

    // The authorise page redirects to the controller's listener, so the status and the text
    // checked here are the listener's own answer.
    const auto page = browse(url);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body.toStdString(), testing::HasSubstr("Signed in"));
    // A failure ends the wait as well, and the next line then reports it without using up the time
    // limit.
    ASSERT_TRUE(waitUntil([&] { return authenticated->count() + failed->count() > 0; }));
    ASSERT_EQ(authenticated->count(), 1);
    EXPECT_EQ(authenticated->at(0).at(0).toString(), "Ann");
    EXPECT_EQ(authenticated->at(0).at(2).toUInt(), 2u);
    EXPECT_FALSE(auth->getAccessToken().isEmpty());
    EXPECT_GT(auth->getClientNumber(), 0u);
    // The secret travels only in the token request, with the verifier the stand-in checked.
    const QString form = cloud.requestsTo("/oauth/token").at(0).toObject().value("body").toString();
    EXPECT_TRUE(form.contains("client_secret=") && form.contains("code_verifier="));
    // The transfer tool keeps its sign-in in memory only.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "1278119.k"));

    QSignalSpy version(auth.get(), &KivCloudAuth::softwareVersionSuccess);
    auth->requestLatestSoftwareVersion("KIVtransfer", "1.0.6.19");
    ASSERT_TRUE(version.wait(5'000));
    EXPECT_EQ(version.at(0).at(0).toString(), "1.0.7.0");

    QSignalSpy signedOut(auth.get(), &KivCloudAuth::signOutSuccess);
    auth->signOut();
    ASSERT_TRUE(signedOut.wait(5'000));
    EXPECT_EQ(auth->getAccessToken(), "");
}

// Requests without the right state get a 404 and leave the listener open with the sign-in pending.
// The first whole request with the right state and a well-formed code gets a 200 and closes the
// listener, even though the exchange of that code then fails.
TEST_F(KivCloudAuthTest, TheListenerWaitsForItsOwnRedirect)
{
    const QUrl url = startSignIn();
    // Holds the request line alone. Without a further line end the request isn't whole, which is
    // what lets it be sent in two pieces below.
    const QByteArray good = "GET /?code=0123456789abcdef&state=" + state(url).toLatin1() + " HTTP/1.1\r\n";
    EXPECT_EQ(visit({"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n"}, port), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(visit({"GET /?code=0123456789abcdef&state=forged HTTP/1.1\r\n\r\n"}, port), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(visit({"GET /?code=0123456789abcdef HTTP/1.1\r\n\r\n"}, port), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(failed->count(), 0);
    // The real redirect, in two pieces.
    EXPECT_EQ(visit({good, "Host: localhost\r\n\r\n"}, port), "HTTP/1.1 200 OK");
    // The stand-in never issued that code.
    ASSERT_TRUE(waitUntil([&] { return failed->count() > 0; }));
    EXPECT_EQ(failed->at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
    // This would be a whole and valid request, so only a closed port explains the refusal.
    EXPECT_EQ(visit({good + "\r\n"}, port), "not connected");
}

// The right state makes a request count as the service's redirect, so a bad code or none is
// answered with 400 and ends the sign-in, where a wrong state would get a 404 and change nothing.
TEST_F(KivCloudAuthTest, RedirectListenerSaysSignedInOnlyForItsStateWithACodeOfTheRightForm)
{
    struct Case {
        const char* name;
        QByteArray request;  // "%1" is the state
    };
    // A code of 16 characters passes, and the first two rows have 15 and 17. In the last two rows
    // the escape decodes to one character, giving 14 + 1 + 1 = 16, so these codes have the right
    // length and fail on the character alone.
    const Case cases[] = {
        {"code too short", "GET /?code=0123456789abcde&state=%1 HTTP/1.1\r\n\r\n"},
        {"code too long", "GET /?code=0123456789abcdef0&state=%1 HTTP/1.1\r\n\r\n"},
        {"no code", "GET /?state=%1 HTTP/1.1\r\n\r\n"},
        {"the service's refusal", "GET /?error=access_denied&state=%1 HTTP/1.1\r\n\r\n"},
        {"code with a control character", "GET /?code=0123456789abcd%01f&state=%1 HTTP/1.1\r\n\r\n"},
        {"code with a blank", "GET /?code=0123456789abcd%20f&state=%1 HTTP/1.1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new observer for each row, so that a message from an earlier row can't satisfy the
        // check.
        kiv::log::ScopedObserver log;
        // The redirect ends a sign-in for good, so each row needs a new controller, which listens
        // on the same port again.
        makeAuth();
        const QUrl url = startSignIn();
        // replace() changes the array in place, hence the copy of the constant row.
        const QByteArray request = QByteArray(c.request).replace("%1", state(url).toLatin1());
        EXPECT_EQ(visit({request}, port).toStdString(), "HTTP/1.1 400 Bad Request");
        // The service's own redirect came, so this sign-in is over; no code was exchanged.
        ASSERT_TRUE(waitUntil([&] { return failed->count() > 0; }));
        EXPECT_EQ(failed->at(0).at(0).value<CommsFailure>(), LOGIN_CODE_FAILED);
        EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "grant code "));
        EXPECT_EQ(visit({request}, port).toStdString(), "not connected");
    }
    // Counted over all rows: no refused redirect led to a token request.
    EXPECT_EQ(cloud.requestsTo("/oauth/token").size(), 0);
}

// The time limit covers a connection from when it is taken in until its request is whole. Dropping
// such a connection neither fails the sign-in nor stops the listener from answering others.
TEST_F(KivCloudAuthTest, RedirectListenerDropsConnectionsWithoutAWholeRequestAndServesOthersMeanwhile)
{
    // A short limit for the three connections that never send a whole request (the listener
    // gives each connection the limit it has when it takes the connection in) ...
    auth->setRedirectRequestTimeoutMs(300);
    const QUrl url = startSignIn();
    // One sends nothing, one sends a valid request line but no blank line, and one keeps sending
    // without ever finishing.
    QTcpSocket idle, requestLineOnly, trickle;
    for (QTcpSocket* socket : {&idle, &requestLineOnly, &trickle}) {
        socket->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(socket->waitForConnected(2'000));
    }
    // ... and the usual one for those that do: the visitors of this test are in its process, and
    // a busy machine may hold it up for longer than 300 ms between a connection and its request.
    ASSERT_TRUE(waitUntil([&] { return auth->findChildren<QTcpSocket*>().size() == 3; }));
    // Raised only once all three sockets are children of the controller: waitForConnected() can
    // return before the listener takes a connection in, and one taken in later would get the long
    // limit.
    auth->setRedirectRequestTimeoutMs(KivCloudAuth::DEFAULT_REDIRECT_REQUEST_TIMEOUT_MS);
    requestLineOnly.write("GET /?code=0123456789abcdef&state=" + state(url).toLatin1() + " HTTP/1.1\r\n");
    // One byte at a time, never reaching the blank line.
    QTimer dribble;
    // At 20 ms a byte, about 15 bytes arrive within the 300 ms. A limit that started anew with
    // each byte would never run out, so the drop of this socket shows that it doesn't.
    QObject::connect(&dribble, &QTimer::timeout, [&] {
        if (trickle.state() == QAbstractSocket::ConnectedState)
            trickle.write("X");
    });
    dribble.start(20);
    const auto closed = [](const QTcpSocket& s) { return s.state() == QAbstractSocket::UnconnectedState; };

    // Meanwhile the listener answers a whole request at once.
    EXPECT_EQ(visit({"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n"}, port).toStdString(),
              "HTTP/1.1 404 Not Found");
    ASSERT_TRUE(waitUntil([&] { return closed(idle) && closed(requestLineOnly) && closed(trickle); }))
        << "idle " << idle.state() << ", request line only " << requestLineOnly.state() << ", trickle "
        << trickle.state();
    // Even the unfinished request line with the right state did not count as the redirect.
    EXPECT_EQ(failed->count(), 0);

    // The sign-in itself still goes through.
    const auto page = browse(url);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body.toStdString(), testing::HasSubstr("Signed in"));
    EXPECT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));
}

// Breaks the sign-in at one step per row: the redirect, the token exchange or the user request.
// Only the last two rows reach /api/user. The refused one asks twice, before and after its token
// is renewed, and the other asks once, which makes the three requests counted at the end.
TEST_F(KivCloudAuthTest, SignInFailuresEndInTheirState)
{
    // A row fills either path and answer, to script a bad reply of the service, or request, to
    // send the listener a bad redirect.
    struct Case {
        const char* name;
        const char* path;
        QJsonObject answer;
        QByteArray request;  // sent to the listener instead of browsing; "%1" is the state
        CommsFailure reason;
        const char* logLine;
    };
    const Case cases[] = {
        {"code too short", nullptr, {}, "GET /?code=0123456789abcde&state=%1 HTTP/1.1\r\n\r\n", LOGIN_CODE_FAILED,
         "grant code incorrect size"},
        {"code too long", nullptr, {}, "GET /?code=0123456789abcdef0&state=%1 HTTP/1.1\r\n\r\n", LOGIN_CODE_FAILED,
         "grant code incorrect size"},
        {"token refused", "/oauth/token", {{"status", 400}, {"body", "{}"}}, {}, REQUEST_FAILED,
         "token exchange failure"},
        {"token not JSON", "/oauth/token", {{"body", "tokens"}}, {}, INVALID_REPLY, "error in token json"},
        {"user refused", "/api/user", {{"status", 401}, {"body", "{}"}}, {}, REQUEST_FAILED, "get user info failed"},
        {"user not JSON", "/api/user", {{"body", "[]"}}, {}, INVALID_REPLY, "JSON Document is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::log::ScopedObserver log;
        makeAuth();
        // Scripted before the sign-in starts, so that the bad answer is in force when its step is
        // reached.
        if (c.path)
            cloud.script(c.path, c.answer);
        const QUrl url = startSignIn();
        if (c.request.isEmpty())
            browse(url);
        else
            visit({QByteArray(c.request).replace("%1", state(url).toLatin1())}, port);
        ASSERT_TRUE(waitUntil([&] { return failed->count() > 0; }));
        EXPECT_EQ(failed->at(0).at(0).value<CommsFailure>(), c.reason);
        EXPECT_EQ(authenticated->count(), 0);
        // Nothing of the sign-in says the service is out of reach.
        for (const auto& signal : *offline)
            EXPECT_FALSE(signal.at(0).toBool());
        EXPECT_TRUE(log.contains(c.logLine));
        // Taken back so that the next row fails at its own step; the user rows need a working
        // token exchange.
        if (c.path)
            cloud.unscript(c.path);
        // Leaves no token of this row valid for the next one.
        cloud.expireTokens();
    }
    // A refused user request had its token renewed once before it failed for good.
    EXPECT_EQ(cloud.requestsTo("/api/user").size(), 3);
}

// A refusal is reported through the credentials status alone: no login is asked for, and the
// service doesn't count as offline because it did answer.
TEST_F(KivCloudAuthTest, RefusedRegistrationLeavesNoWayIn)
{
    cloud.script("/creg", {{"status", 403}, {"body", "{}"}});
    // Called directly, since startSignIn() would wait for a loginRequired signal that must not
    // come here.
    auth->initialise(folder.path().wstring(), 1);
    ASSERT_TRUE(credentialsStatus->wait(5'000));
    EXPECT_FALSE(credentialsStatus->at(0).at(0).toBool());
    EXPECT_EQ(loginRequired->count(), 0);
    EXPECT_EQ(offline->count(), 0);
}

// With one port taken the sign-in moves to the other, and the redirect address in the URL moves
// with it. With both taken there is no sign-in, and the controller reports it as blocked and
// allows work without authorisation.
TEST_F(KivCloudAuthTest, TakenPortsMoveOrBlockTheSignIn)
{
    QTcpServer first;
    // Stays open to the end of the test, so the second controller finds this port taken too.
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, port));
    kiv::log::ScopedObserver log;
    const QUrl url = startSignIn();
    EXPECT_TRUE(log.contains("Using alternative port"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "http://localhost:" + QString::number(alternativePort));
    EXPECT_EQ(browse(url).status, 200);
    ASSERT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));

    QTcpServer second;
    auth = std::make_unique<KivCloudAuth>();
    auth->setLoginPorts(port, alternativePort);
    watch();
    // The alternative port can be taken now because the first sign-in is over and its controller
    // is gone. It must happen before initialise(), which tries to listen.
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, alternativePort));
    QSignalSpy blocked(auth.get(), &KivCloudAuth::loginBlocked);
    QSignalSpy allowed(auth.get(), &KivCloudAuth::allowNotAuthorised);
    auth->initialise(folder.path().wstring(), 1);
    ASSERT_TRUE(waitUntil([&] { return blocked.count() > 0; }));
    EXPECT_EQ(allowed.count(), 1);
    EXPECT_EQ(loginRequired->count(), 0);
    EXPECT_TRUE(log.contains(kiv::log::Level::WARNING, "Couldn't start http listener"));
}

TEST_F(KivCloudAuthTest, ASignInWithoutRedirectTimesOutAndCanBeRetried)
{
    // Set before the sign-in starts. No one opens the URL, so the 300 ms run out.
    auth->setLoginTimeoutMs(300);
    startSignIn();
    ASSERT_TRUE(waitUntil([&] { return failed->count() > 0; }));
    EXPECT_EQ(failed->at(0).at(0).value<CommsFailure>(), LOGIN_CODE_FAILED);

    // With the short limit still set, the retry could time out while the page is being fetched.
    auth->setLoginTimeoutMs(KivCloudAuth::DEFAULT_LOGIN_TIMEOUT_MS);
    // Without this, startSignIn() would return at once with the URL of the sign-in that timed out,
    // whose state no longer fits.
    loginRequired->clear();
    const QUrl url = startSignIn();
    EXPECT_EQ(browse(url).status, 200);
    EXPECT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));
}

// Stored files let a new controller resume without a login. They also stand in for the service
// when it can't be reached, with the offline status set, but not when it answers with a refusal.
TEST_F(KivCloudAuthTest, AStoredSignInResumesAndStandsInOnlyForAnUnreachableService)
{
    // makeAuth() turned saving off, so it is turned on again before the sign-in that writes the
    // files.
    auth->setSaveLoginFiles(true);
    browse(startSignIn());
    ASSERT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "1278119.k"));
    ASSERT_TRUE(std::filesystem::exists(folder.path() / "1092126.k"));

    const struct {
        const char* name;
        bool reachable;
        QJsonObject userAnswer;
        bool signedIn;
    } cases[] = {
        {"resumed", true, {}, true},
        {"unreachable", false, {}, true},
        {"refused", true, {{"status", 403}, {"body", "{}"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::log::ScopedObserver log;
        // Switched before the new controller starts. Names under .invalid are reserved and never
        // resolve, so every request of that row fails without an answer.
        CloudService::setBaseAddress(c.reachable ? cloud.baseAddress() : "http://kiv-cloud.invalid");
        if (!c.userAnswer.isEmpty())
            cloud.script("/api/user", c.userAnswer);
        // Built without makeAuth(), which would turn the saving of login files off.
        auth = std::make_unique<KivCloudAuth>();
        watch();
        auth->initialise(folder.path().wstring(), 1);
        // A longer limit than elsewhere, as a failing name lookup can be slow.
        ASSERT_TRUE(waitUntil([&] { return authenticated->count() + failed->count() > 0; }, 20'000));
        EXPECT_TRUE(log.contains("Already logged in"));
        EXPECT_EQ(authenticated->count(), c.signedIn ? 1 : 0);
        // Holds for the refused row too: the failure is reported without asking for a new login.
        EXPECT_EQ(loginRequired->count(), 0);
        if (!c.reachable) {
            ASSERT_GE(offline->count(), 1);
            EXPECT_TRUE(offline->last().at(0).toBool());
        }
    }
    CloudService::setBaseAddress(cloud.baseAddress());
}

// The request that meets the refusal fails and isn't repeated by the controller. It does set off a
// renewal, after which the same request succeeds.
TEST_F(KivCloudAuthTest, ARefusedTokenIsRenewed)
{
    browse(startSignIn());
    ASSERT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));
    const QString first = auth->getAccessToken();

    // Only the service forgets the token; the controller still holds it and learns of the change
    // from the refusal.
    cloud.expireTokens();
    QSignalSpy versionFailed(auth.get(), &KivCloudAuth::softwareVersionFailed);
    auth->requestLatestSoftwareVersion("KIVtransfer", "1.0.6.19");
    ASSERT_TRUE(versionFailed.wait(5'000));
    // The failure signal can come before the renewal is done, so the next request waits for a
    // changed token.
    ASSERT_TRUE(waitUntil([&] { return auth->getAccessToken() != first; }));

    QSignalSpy version(auth.get(), &KivCloudAuth::softwareVersionSuccess);
    auth->requestLatestSoftwareVersion("KIVtransfer", "1.0.6.19");
    EXPECT_TRUE(version.wait(5'000));
    const QString refresh = cloud.requestsTo("/oauth/token").last().toObject().value("body").toString();
    EXPECT_TRUE(refresh.contains("grant_type=refresh_token"));
}

TEST_F(KivCloudAuthTest, TokensAreRenewedBeforeTheyExpire)
{
    // Tokens that live a second longer than the renewal margin.
    StandinCloud shortLived({"--token-lifetime", QString::number(KivCloudAuth::REFRESH_MARGIN_SECONDS + 1)});
    // Building shortLived made it the service address, so this sign-in goes to it and not to the
    // fixture's server.
    browse(startSignIn());
    ASSERT_TRUE(waitUntil([&] { return authenticated->count() > 0; }));
    const QString first = auth->getAccessToken();
    // Renewal is due one second after the token is issued: lifetime margin + 1, less the margin.
    // No request is needed to set it off.
    ASSERT_TRUE(waitUntil([&] { return auth->getAccessToken() != first; }, 5'000));
    const QJsonArray exchanges = shortLived.requestsTo("/oauth/token");
    ASSERT_GE(exchanges.size(), 2);
    EXPECT_TRUE(exchanges.at(1).toObject().value("body").toString().contains("grant_type=refresh_token"));
    // shortLived stops at the end of this test while the controller lives on in the fixture, so
    // the address goes back to the server that is still running.
    CloudService::setBaseAddress(cloud.baseAddress());
}

}  // namespace
