#pragma once
// The stand-in cloud service for one test: started on a free port of 127.0.0.1, pointed at by
// CloudService, scripted and inspected through its control endpoints, stopped at the end.

#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace kiv::test {

class StandinCloud {
public:
    // Extra arguments go to the server (e.g. "--upload-folder", DIR).
    explicit StandinCloud(const QStringList& arguments = {});
    ~StandinCloud();
    StandinCloud(const StandinCloud&) = delete;
    StandinCloud& operator=(const StandinCloud&) = delete;

    QString baseAddress() const { return baseAddress_; }

    // Replaces the answers of a path: {"status": 500, "body": "...", "never_answer": true, ...}.
    void script(const QString& path, QJsonObject answer);
    // The path answers as the service again.
    void unscript(const QString& path);
    // Lets the answers a script holds ({"held": true}) go, and those that come later.
    void release(const QString& path);
    void expireTokens();
    // An access token the service accepts, as after a sign-in.
    QString issueAccessToken();
    // Every request the service saw (control requests excepted), oldest first.
    QJsonArray requests();
    // The requests made to one path.
    QJsonArray requestsTo(const QString& path);
    // The log rows that the service itself took at one path (none that a script answered).
    QJsonArray logRowsAt(const QString& path);

private:
    QJsonObject control(const QString& operation, const QJsonObject& body = {}, bool get = false);

    QProcess process_;
    QString baseAddress_;
};

// A scripted answer of 200 carrying BODY as compact JSON.
inline QJsonObject jsonAnswer(const QJsonObject& body)
{
    return {{"status", 200}, {"body", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))}};
}

// A page as a browser ends up with it.
struct BrowsedPage {
    int status = 0;
    QByteArray body;
};

// What a browser does with the sign-in page: load it and follow its redirect (to the sign-in
// listener).
BrowsedPage browse(const QUrl& url);

// A port of 127.0.0.1 that was free a moment ago.
quint16 freePort();

// Runs the event loop until `done` holds or the time is up; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10'000);

}  // namespace kiv::test
