// How every cloud request ends, against the stand-in service: the reply sorting and JSON checks
// shared by all request objects, seen through the user request.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/API/API_User.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CloudService.h"
#include "ui_common/Cloud/Tokens.h"

using namespace kiv;
using kiv::test::StandinCloud;

namespace {

class CloudRequestTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests read the failure reason back out of the spies as a CommsFailure, which needs
        // the type to be known to Qt's meta-type system.
        registerCommsFailureMetaType();
        tokens.setAccessToken("access-123");
    }
    // The timeout is static and outlives the fixture. Without the reset, the 300 ms set by one
    // test would carry over to later ones.
    void TearDown() override { CloudService::setTransferTimeoutMs(CloudService::DEFAULT_TRANSFER_TIMEOUT_MS); }

    StandinCloud cloud;
    QNetworkAccessManager manager;
    Tokens tokens;
    API_User user;
};

// One scripted answer and how it must end. The reason and the log line matter only for failures,
// so the success row leaves the line null.
struct ReplyCase {
    const char* name;
    QJsonObject answer;
    bool succeeds;
    CommsFailure reason;
    const char* logLine;
};

TEST_F(CloudRequestTest, EachKindOfReplyEndsInOneSignal)
{
    const QString userJson = R"({"firstname": "Ann", "lastname": "Lee", "userid": 12, "userlevel": 2})";
    // Success comes first so that the later rows can show a failure leaves the user's record
    // alone. The 401 row carries a valid user to prove that a bad status wins over a good body.
    // The numbers in the log lines are QNetworkReply error codes, not HTTP statuses: 204 stands
    // for authentication required and 203 for content not found.
    const ReplyCase cases[] = {
        {"success", {{"body", userJson}}, true, REQUEST_FAILED, nullptr},
        {"refused 401 with a JSON body", {{"status", 401}, {"body", userJson}}, false, REQUEST_FAILED,
         "network error: 204"},
        {"not found 404", {{"status", 404}, {"body", "{}"}}, false, REQUEST_FAILED, "network error: 203"},
        {"server error 500", {{"status", 500}, {"body", "oops"}}, false, REQUEST_FAILED, "network error: "},
        {"empty body", {{"body", ""}}, false, REQUEST_FAILED, "no bytes in reply"},
        {"not JSON", {{"body", "<html>hello</html>"}}, false, INVALID_REPLY, "Invalid JSON...<html>hello</html>"},
        {"JSON array", {{"body", "[1, 2]"}}, false, INVALID_REPLY, "JSON Document is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::log::ScopedObserver log;
        QJsonObject answer = c.answer;
        answer.insert("times", 1);
        cloud.script("/api/user", answer);
        QSignalSpy succeeded(&user, &API_User::userInfoSuccess);
        QSignalSpy failed(&user, &API_User::userInfoFailed);
        user.requestUser(manager, tokens);
        ASSERT_TRUE(kiv::test::waitUntil([&] { return succeeded.count() + failed.count() > 0; }));
        EXPECT_EQ(succeeded.count(), c.succeeds ? 1 : 0);
        EXPECT_EQ(failed.count(), c.succeeds ? 0 : 1);
        // If no failure came, the count check above has already reported it, and reading the first
        // entry of an empty spy would stop the whole run.
        if (!c.succeeds && failed.count() == 1) {
            EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), c.reason);
        }
        if (!c.succeeds) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
        // Replies that arrive but cannot be used are left out here; their own log line was checked
        // above.
        if (!c.succeeds && c.reason != INVALID_REPLY) {
            EXPECT_TRUE(log.contains("get user info failed"));
        }
    }
    // Six failed requests have followed the successful one, and its values are still in place.
    EXPECT_EQ(user.getFirstName(), "Ann");
    EXPECT_EQ(user.getUserId(), 12);

    const QJsonObject sent = cloud.requestsTo("/api/user").at(0).toObject();
    EXPECT_EQ(sent.value("method").toString(), "GET");
    const QJsonObject headers = sent.value("headers").toObject();
    EXPECT_EQ(headers.value("authorization").toString(), "Bearer access-123");
    EXPECT_EQ(headers.value("content-type").toString(), "application/json; charset=utf-8");
}

TEST_F(CloudRequestTest, AServerThatNeverAnswersEndsInAFailedRequest)
{
    // Set before the request is made, so that it applies to it. The wait below is far longer than
    // 300 ms, so it ends through the request's own timeout.
    CloudService::setTransferTimeoutMs(300);
    cloud.script("/api/user", {{"never_answer", true}});
    QSignalSpy failed(&user, &API_User::userInfoFailed);
    user.requestUser(manager, tokens);
    ASSERT_TRUE(failed.wait(10'000));
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
}

TEST_F(CloudRequestTest, AnUnknownHostIsNoConnection)
{
    kiv::log::ScopedObserver log;
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails with Qt's
    // host-not-found error, number 3. That is reported as no connection, unlike a server that is
    // reached but stays silent.
    CloudService::setBaseAddress("http://kiv-cloud.invalid");
    QSignalSpy failed(&user, &API_User::userInfoFailed);
    user.requestUser(manager, tokens);
    ASSERT_TRUE(failed.wait(20'000));
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), NO_CONNECTION);
    EXPECT_TRUE(log.contains("network error: 3"));
    EXPECT_TRUE(log.contains("couldn't reach the server"));
    CloudService::setBaseAddress(cloud.baseAddress());
}

TEST_F(CloudRequestTest, ASlotCalledWithoutAReplyFailsWithoutTouchingAnything)
{
    kiv::log::ScopedObserver log;
    QSignalSpy failed(&user, &API_User::userInfoFailed);
    // Called directly, the slot has no sending object and thus no reply to read. The failure is
    // emitted within the call, so the count can be checked at once.
    user.onRequestUserReply();  // no sender
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
    EXPECT_TRUE(log.contains("empty reply"));
}

TEST_F(CloudRequestTest, EveryHandledReplyIsScheduledForDeletion)
{
    cloud.script("/api/user", {{"body", "{}"}});
    // The reply is fetched by hand because the request objects do not hand theirs out. QPointer
    // turns null when the reply is destroyed.
    QPointer<QNetworkReply> reply = manager.get(QNetworkRequest(CloudService::url("/api/user")));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(5'000));
    int calls = 0;
    // Both callbacks raise the same counter, so 1 means that exactly one of them ran.
    CloudRequestUtility::handleReply(
        reply, [&](QNetworkReply*) { ++calls; }, [&](CommsFailure) { ++calls; });
    EXPECT_EQ(calls, 1);
    // An object given to deleteLater is destroyed only when its deferred delete event is
    // delivered. No event loop is running at this point, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reply.isNull());
}

TEST(CloudRequestUtilityTest, ReadsReplyKeysLeniently)
{
    const QJsonObject object = QJsonDocument::fromJson(
        R"({"one": 1, "text": "1", "flag": true, "half": 1.5, "big": 4294967296, "negative": -7, "name": "Ann"})")
                                   .object();
    // Only a whole number that fits an int is taken. The text "1" is not converted, 1.5 is not cut
    // to 1, and 4294967296 is 2 to the power of 32 and does not fit; all of them read as 0, like a
    // missing key.
    const std::pair<const char*, int> integers[] = {{"one", 1},  {"text", 0},     {"flag", 0},   {"half", 0},
                                                    {"big", 0},  {"negative", -7}, {"missing", 0}};
    for (const auto& [key, expected] : integers)
        EXPECT_EQ(CloudRequestUtility::intValue(object, key), expected) << key;
    EXPECT_EQ(CloudRequestUtility::stringValue(object, "name"), "Ann");
    EXPECT_EQ(CloudRequestUtility::stringValue(object, "one"), "");
    EXPECT_EQ(CloudRequestUtility::stringValue(object, "missing"), "");
}

TEST(CloudRequestUtilityTest, ArraysAndObjectsAreTold)
{
    kiv::log::ScopedObserver log;
    EXPECT_EQ(CloudRequestUtility::jsonArrayFromString("[1, 2]").size(), 2);
    EXPECT_THROW(CloudRequestUtility::jsonArrayFromString("{}"), CloudRequestUtility::InvalidJson);
    EXPECT_TRUE(log.contains("JSON Document is not an array"));
    EXPECT_THROW(CloudRequestUtility::jsonArrayFromString("nope"), CloudRequestUtility::InvalidJson);
    EXPECT_TRUE(log.contains("Invalid JSON Array...nope"));
    // Empty text is an error too, not an empty object.
    EXPECT_THROW(CloudRequestUtility::jsonObjectFromString(""), CloudRequestUtility::InvalidJson);
}

}  // namespace
