// The stand-in service itself: the parts of it that later clients rely on and that the client
// classes here do not reach yet (authorisation redirect, PKCE check, refused tokens, uploads), and
// its start, which must not fail a test on a busy machine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/ClientCredentials.h"
#include "ui_common/Cloud/CloudService.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

Answer finish(QNetworkReply* reply)
{
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(5'000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Location")};
    delete reply;
    return answer;
}

QString encoded(const QByteArray& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(text)));
}

class StandinCloudTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        QSignalSpy created(&credentials, &ClientCredentials::clientCredentialsCreated);
        credentials.requestNewCredentials(manager, 1);
        ASSERT_TRUE(created.wait(5'000));
    }

    // Authorise with a challenge, then exchange the code with `verifier`; the token reply.
    Answer signIn(const QByteArray& challengeVerifier, const QByteArray& verifier)
    {
        const QByteArray challenge = QCryptographicHash::hash(challengeVerifier, QCryptographicHash::Sha256).toBase64();
        QUrlQuery query;
        query.addQueryItem("response_type", "code");
        query.addQueryItem("client_id", credentials.getClientId());
        query.addQueryItem("client_secret", credentials.getClientSecret());
        query.addQueryItem("redirect_uri", "http://localhost:8080");
        query.addQueryItem("code_challenge", encoded(challenge));
        query.addQueryItem("code_challenge_method", "S256");
        QUrl url = CloudService::url("/dialog/authorize");
        url.setQuery(query);
        const Answer redirect = finish(manager.get(QNetworkRequest(url)));
        EXPECT_EQ(redirect.status, 302);
        const QUrl target(QString::fromUtf8(redirect.location));
        EXPECT_EQ(target.host(), "localhost");
        EXPECT_EQ(target.port(), 8080);
        code = QUrlQuery(target).queryItemValue("code");
        EXPECT_EQ(code.size(), 16);

        QUrlQuery form;
        form.addQueryItem("code", code);
        form.addQueryItem("redirect_uri", "http://localhost:8080");
        form.addQueryItem("client_id", credentials.getClientId());
        form.addQueryItem("client_secret", credentials.getClientSecret());
        form.addQueryItem("grant_type", "authorization_code");
        form.addQueryItem("code_verifier", encoded(verifier));
        QNetworkRequest request(CloudService::url("/oauth/token"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return finish(manager.post(request, form.query().toUtf8()));
    }

    TempFolder uploads;
    StandinCloud cloud{{"--upload-folder", QString::fromStdString(uploads.str())}};
    QNetworkAccessManager manager;
    ClientCredentials credentials;
    QString code;
};

TEST_F(StandinCloudTest, TokenExchangeChecksTheVerifierAgainstTheChallenge)
{
    // A verifier with every character that needs encoding.
    const QByteArray verifier = QByteArray(80, '\xfb').toBase64();
    ASSERT_TRUE(verifier.contains('+') && verifier.contains('/') && verifier.endsWith('='));

    EXPECT_EQ(signIn(verifier, "another verifier").status, 400);
    const Answer tokens = signIn(verifier, verifier);
    ASSERT_EQ(tokens.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(tokens.body).object();
    EXPECT_FALSE(object.value("access_token").toString().isEmpty());
    EXPECT_EQ(object.value("expires_in").toInt(), 3600);

    QNetworkRequest user(CloudService::url("/api/user"));
    user.setRawHeader("Authorization", "Bearer " + object.value("access_token").toString().toUtf8());
    EXPECT_EQ(finish(manager.get(user)).status, 200);
    cloud.expireTokens();
    EXPECT_EQ(finish(manager.get(user)).status, 401);
}

TEST_F(StandinCloudTest, DataFilesAreStoredUnderTheirBaseName)
{
    TempFolder source;
    const auto datx = source.path() / "rec.datx";
    std::ofstream(datx, std::ios::binary) << "datx bytes";
    const Answer tokens = signIn("v", "v");
    const QString access = QJsonDocument::fromJson(tokens.body).object().value("access_token").toString();

    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto addPart = [&](const QByteArray& disposition, const QByteArray& body) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", disposition);
        part.setBody(body);
        multipart->append(part);
    };
    addPart(R"(form-data; name="serial")", "MK4-1");
    addPart(R"(form-data; name="downloadTime")", "2026-12-12 10:00:00.000");
    addPart(R"(form-data; name="clientID")", "4001");
    addPart(QByteArray(R"(form-data; name="file"; filename = ")") + datx.c_str() + "\"", "datx bytes");
    QNetworkRequest request(CloudService::url("/data/datx_files"));
    request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
    QNetworkReply* reply = manager.post(request, multipart);
    multipart->setParent(reply);
    EXPECT_EQ(finish(reply).status, 200);

    EXPECT_EQ(kiv::test::readFile(uploads.path() / "rec.datx"), "datx bytes");
    const QJsonArray parts = cloud.requestsTo("/data/datx_files").at(0).toObject().value("parts").toArray();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(3).toObject().value("filename").toString().toStdString(), datx.string());
}

// The log rows the service holds are those it took itself: a row that a script answered for (a
// portal's page in the service's place) never reached it.
TEST_F(StandinCloudTest, LogRowsAreHeldOnlyWhenTheServiceItselfTookThem)
{
    const QString access = cloud.issueAccessToken();
    const auto post = [&](const QByteArray& rows) {
        QNetworkRequest request(CloudService::url("/api/logs/connections_log"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
        return finish(manager.post(request, "{\"log\": " + rows + "}")).status;
    };
    cloud.script("/api/logs/connections_log", {{"status", 200}, {"body", "<html></html>"}, {"times", 1}});
    EXPECT_EQ(post(R"([{"serial": "portal"}])"), 200);
    EXPECT_TRUE(cloud.logRowsAt("/api/logs/connections_log").isEmpty());

    EXPECT_EQ(post(R"([{"serial": "a"}, {"serial": "b"}])"), 200);
    const QJsonArray held = cloud.logRowsAt("/api/logs/connections_log");
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held.at(1).toObject().value("serial").toString(), "b");
    EXPECT_TRUE(cloud.logRowsAt("/api/battery_log").isEmpty());
}

// Sets an environment variable for the rest of a test (the stand-in inherits it) and puts the old
// value back: a sharded program runs many tests in one process.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

void writeExecutable(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file) << text;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// The python3 that the path offers may be a version manager's shim or any other wrapper, slow to
// start or broken; the stand-in runs on the interpreter the build found, whatever the path says
// later.
TEST(StandinCloudStart, RunsOnTheInterpreterOfTheBuildNotOnThePath)
{
    TempFolder bin;
    writeExecutable(bin.path() / "python3", "#!/bin/sh\necho 'the python3 of the path ran' >&2\nexit 97\n");
    const ScopedEnvironment path("PATH", bin.str() + ":" + std::getenv("PATH"));
    const StandinCloud cloud;
    EXPECT_TRUE(cloud.baseAddress().startsWith("http://127.0.0.1:")) << cloud.baseAddress().toStdString();
}

// However long the interpreter takes to come up on a busy machine, the stand-in is waited for: the
// start of a helper is not what any test tests. (Longer than any fixed wait the fixture had.)
TEST(StandinCloudStart, ASlowStartIsWaitedFor)
{
    TempFolder site;
    std::ofstream(site.path() / "sitecustomize.py") << "import time\ntime.sleep(11)\n";
    const ScopedEnvironment pythonPath("PYTHONPATH", site.str());
    const StandinCloud cloud;
    EXPECT_TRUE(cloud.baseAddress().startsWith("http://127.0.0.1:")) << cloud.baseAddress().toStdString();
}

// Waiting without a limit of its own must not hang a test whose stand-in has given up.
TEST(StandinCloudStart, AStandinThatEndsWithoutAnAddressFailsAtOnce)
{
    try {
        const StandinCloud cloud{{"--no-such-option"}};
        ADD_FAILURE() << "started with an option it does not know";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("ended before naming its address"));
    }
}

}  // namespace
