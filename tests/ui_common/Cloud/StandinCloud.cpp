/*
 * Starts a Python server as a child process, reads its address from the first line it prints and
 * makes that the service address of the whole program. The test's calls then go through control(),
 * one blocking request each, to script answers, expire tokens or fetch the recorded requests.
 * Waiting is done in an event loop, here and in browse() and waitUntil(), so objects under test in
 * the same thread keep working meanwhile.
 */
#include "tests/ui_common/Cloud/StandinCloud.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTest>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "ui_common/Cloud/CloudService.h"

namespace kiv::test {

namespace {

// How often a slow start is noted on the test's output while it is waited for.
constexpr int kStartNoteMs = 30'000;

}  // namespace

// Returns only when the server has named its address, and throws if it can't start or ends before
// that. Extra arguments follow the fixed ones.
StandinCloud::StandinCloud(const QStringList& arguments)
{
    // Errors go straight to the test's output and stay out of standard output, where the address
    // is expected.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The interpreter the build found: a python3 on the path may be a wrapper, slow to start.
    process_.start(KIV_PYTHON3_EXECUTABLE, QStringList{KIV_STANDIN_CLOUD_SCRIPT, "--port", "0", "--idle-timeout",
                                                       "300", "--stop-on-stdin-close"} +
                                               arguments);
    if (!process_.waitForStarted(-1))
        throw std::runtime_error("the stand-in cloud did not start: " + process_.errorString().toStdString());
    // A busy machine may take long to bring the interpreter up, and that is no fault of what a
    // test tests: the wait ends when the stand-in names its address or ends, or when the test's
    // own time limit ends the test.
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine()) {
        if (process_.waitForReadyRead(kStartNoteMs))
            continue;
        // waitForReadyRead() returns false both when its time is up and when the process ends; the
        // state tells the two apart.
        if (process_.state() == QProcess::NotRunning)
            throw std::runtime_error("the stand-in cloud ended before naming its address (exit code " +
                                     std::to_string(process_.exitCode()) + ")");
        std::fprintf(stderr, "still waiting for the stand-in cloud to name its address, after %lld s\n",
                     static_cast<long long>(waited.elapsed() / 1000));
    }
    baseAddress_ = QString::fromUtf8(process_.readLine()).trimmed();
    // The latest instance wins, so a test that builds a second one sets the address back itself.
    CloudService::setBaseAddress(baseAddress_);
}

StandinCloud::~StandinCloud()
{
    // Closing its input stops the server; a kill is the last resort.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5'000)) {
        process_.kill();
        process_.waitForFinished(2'000);
    }
}

// Throws on a network error, an HTTP error status or a timeout. An array comes back wrapped, [a,
// b] as {"list": [a, b]}, and an answer that isn't JSON as an empty object.
QJsonObject StandinCloud::control(const QString& operation, const QJsonObject& body, bool get)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseAddress_ + "/_control/" + operation));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(10'000);
    QNetworkReply* reply = get ? manager.get(request) : manager.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    // The body and the error are read before this, as both are gone with the reply.
    delete reply;
    if (failed)
        throw std::runtime_error("stand-in cloud control failed: " + operation.toStdString());
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    return document.isArray() ? QJsonObject{{"list", document.array()}} : document.object();
}

// The answer is taken by value so that the path can be added: {"body": "{}"} for /creg is sent
// with "path": "/creg" beside it.
void StandinCloud::script(const QString& path, QJsonObject answer)
{
    answer.insert("path", path);
    control("script", answer);
}

void StandinCloud::unscript(const QString& path)
{
    script(path, {{"remove", true}});
}

void StandinCloud::release(const QString& path)
{
    control("release", {{"path", path}});
}

QString StandinCloud::issueAccessToken()
{
    return control("issue_token").value("access_token").toString();
}

void StandinCloud::expireTokens()
{
    control("expire_tokens");
}

QJsonArray StandinCloud::requests()
{
    return control("requests", {}, true).value("list").toArray();
}

// Fetches the whole record anew and keeps its order, so at(0) and last() refer to requests for
// this path alone.
QJsonArray StandinCloud::requestsTo(const QString& path)
{
    QJsonArray found;
    for (const auto& entry : requests())
        if (entry.toObject().value("path").toString() == path)
            found.append(entry);
    return found;
}

QJsonArray StandinCloud::logRowsAt(const QString& path)
{
    return control("log_rows", {}, true).value(path).toArray();
}

BrowsedPage browse(const QUrl& url)
{
    QNetworkAccessManager browser;
    QNetworkRequest request(url);
    // Follows redirects to another host or port, as from the authorise page to the listener, but
    // not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(10'000);
    QNetworkReply* reply = browser.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The status is 0 if no HTTP answer came.
    BrowsedPage page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return page;
}

// Port 0 lets the system choose. The probe closes on return, which leaves the port free for the
// caller to listen on.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    // Asked once more, so that a condition met during the last wait still counts. It can run again
    // after it was true, so it must not change anything.
    return done();
}

}  // namespace kiv::test
