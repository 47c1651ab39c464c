/*
 * A request object asks a scripted local cloud for its answer, and the tests check both the signal
 * that comes back and the values the object then holds. `answer()` turns the success and failure
 * signals into one return value, and `askPermission()` and `askParams()` call it with the
 * fixture's shared manager and token. A test scripts the reply for a path before it asks, and a
 * later script for that path replaces the earlier one. The timeout and base address belong to
 * `CloudService` as a whole rather than to one object, so a test that changes either puts it back.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include "tests/ui_common/Cloud/StandinCloud.h"
#include "transfer/Cloud/API_DevicePermission.h"
#include "transfer/Cloud/API_RemoteRecordingParams.h"
#include "ui_common/Cloud/CloudService.h"

namespace kiv {
namespace {

using test::StandinCloud;
using test::waitUntil;

constexpr const char* kPermission = "/data/kivtransfer_device_permissions";
constexpr const char* kParams = "/data/remote_recording_params";

class CloudDeviceRequests : public testing::Test {
protected:
    // QSignalSpy keeps signal arguments as QVariants, so the failure type has to be registered
    // before `answer()` can read a reason out of one.
    void SetUp() override { registerCommsFailureMetaType(); }

    // Sends one request and waits for its signal: true on success, the failure reason otherwise.
    template <typename Send, typename Object, typename Success, typename Failure>
    std::optional<CommsFailure> answer(Object& object, Send send, Success success, Failure failure)
    {
        // Both spies are in place before the request goes out, so even a signal raised inside
        // `send()` is counted.
        QSignalSpy ok(&object, success);
        QSignalSpy failed(&object, failure);
        send();
        EXPECT_TRUE(waitUntil([&] { return ok.count() + failed.count() == 1; }));
        // A wait that ran out also gets past this test and returns nullopt like a success; the
        // expectation above is what marks it as failed.
        if (failed.count() == 1)
            return failed.at(0).at(0).value<CommsFailure>();
        return std::nullopt;
    }

    std::optional<CommsFailure> askPermission(const QString& serial = "MK4_1")
    {
        return answer(
            permission, [&] { permission.requestPermission(manager, token, serial); },
            &API_DevicePermission::requestPermissionSuccess, &API_DevicePermission::requestPermissionFailed);
    }
    std::optional<CommsFailure> askParams()
    {
        return answer(
            params, [&] { params.requestRecordingParams(manager, token, "MK4_1"); },
            &API_RemoteRecordingParams::requestRecordingParamsSuccess,
            &API_RemoteRecordingParams::requestRecordingParamsFailed);
    }

    // Declared first and so destroyed last: the manager and both request objects are gone before
    // the cloud they talk to.
    StandinCloud cloud;
    QNetworkAccessManager manager;
    QString token = "T";
    API_DevicePermission permission;
    API_RemoteRecordingParams params;
};

TEST_F(CloudDeviceRequests, PermissionIsAskedBySerialWithTheBearerToken)
{
    // Must come before the request, which takes whatever `token` holds when it is sent.
    token = cloud.issueAccessToken();
    EXPECT_FALSE(permission.isAllowed());
    // The serial holds characters with a meaning in a query. Sent unescaped, it would end at the
    // `&` and `x=2` would arrive as a second parameter; the request read back below must hold it
    // whole.
    EXPECT_EQ(askPermission("MK4 1&x=2"), std::nullopt);
    EXPECT_TRUE(permission.isAllowed());
    const QJsonObject request = cloud.requestsTo(kPermission).at(0).toObject();
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("query").toObject().value("serial").toArray().at(0).toString(), "MK4 1&x=2");
    EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), "Bearer " + token);
    EXPECT_EQ(request.value("headers").toObject().value("content-type").toString(), "application/json; charset=utf-8");
}

TEST_F(CloudDeviceRequests, OnlyAnAllowedOfExactlyOneAllows)
{
    // All of these are successful replies; just the answer differs. The string "1", the boolean
    // true and 1.5 show that the value is neither converted nor rounded down to 1. The first row
    // switches the answer on and the second shows it going off again.
    const std::pair<const char*, bool> replies[] = {
        {R"({"allowed": 1})", true},    {R"({"allowed": 0})", false},   {R"({"allowed": 2})", false},
        {R"({"allowed": "1"})", false}, {R"({"allowed": true})", false}, {R"({"allowed": 1.5})", false},
        {"{}", false},
    };
    for (const auto& [body, allowed] : replies) {
        cloud.script(kPermission, {{"body", body}});
        EXPECT_EQ(askPermission(), std::nullopt) << body;
        EXPECT_EQ(permission.isAllowed(), allowed) << body;
    }
}

TEST_F(CloudDeviceRequests, FailuresKeepTheLastAnswer)
{
    // Keeps the reply that never comes from holding up the test: each such request gives up after
    // half a second.
    CloudService::setTransferTimeoutMs(500);
    // A body that is no JSON object is INVALID_REPLY, while an error status or silence is
    // REQUEST_FAILED. The 500 reply carries a body that would allow, so the status has to be
    // judged before the content.
    const std::pair<QJsonObject, CommsFailure> failures[] = {
        {{{"body", "[]"}}, INVALID_REPLY},
        {{{"body", "not json"}}, INVALID_REPLY},
        {{{"body", ""}}, REQUEST_FAILED},
        {{{"status", 500}, {"body", R"({"allowed": 1})"}}, REQUEST_FAILED},
        {{{"never_answer", true}}, REQUEST_FAILED},
    };
    // The starting values differ from those of a fresh object (not allowed, continuous, 604800),
    // so a failure that reset anything would show.
    cloud.script(kPermission, {{"body", R"({"allowed": 1})"}});
    ASSERT_EQ(askPermission(), std::nullopt);
    cloud.script(kParams, {{"body", R"({"continuous": 0, "recordingDurationSeconds": 3600})"}});
    ASSERT_EQ(askParams(), std::nullopt);
    for (const auto& [script, reason] : failures) {
        const auto name = script.keys().join(",").toStdString();
        cloud.script(kPermission, script);
        cloud.script(kParams, script);
        EXPECT_EQ(askPermission(), reason) << name;
        EXPECT_EQ(askParams(), reason) << name;
        EXPECT_TRUE(permission.isAllowed()) << name;
        EXPECT_FALSE(params.isContinuous()) << name;
        EXPECT_EQ(params.getRecordingDurationSeconds(), 3600) << name;
    }
    CloudService::setTransferTimeoutMs(CloudService::DEFAULT_TRANSFER_TIMEOUT_MS);
}

TEST_F(CloudDeviceRequests, RecordingParametersAndTheirDefaults)
{
    EXPECT_TRUE(params.isContinuous());
    EXPECT_EQ(params.getRecordingDurationSeconds(), 604800);
    // The initial values last just until the first good reply: an empty object gives false and 0,
    // not true and 604800. Numbers are taken as sent, even -5, and numbers written as strings
    // count as absent.
    const struct {
        const char* body;
        bool continuous;
        int duration;
    } replies[] = {
        {R"({"continuous": 1, "recordingDurationSeconds": 86400})", true, 86400},
        {"{}", false, 0},
        {R"({"continuous": 1, "recordingDurationSeconds": -5})", true, -5},
        {R"({"continuous": "1", "recordingDurationSeconds": "86400"})", false, 0},
    };
    for (const auto& r : replies) {
        cloud.script(kParams, {{"body", r.body}});
        EXPECT_EQ(askParams(), std::nullopt) << r.body;
        EXPECT_EQ(params.isContinuous(), r.continuous) << r.body;
        EXPECT_EQ(params.getRecordingDurationSeconds(), r.duration) << r.body;
    }
}

TEST_F(CloudDeviceRequests, AnUnreachableCloudIsNoConnection)
{
    // The `.invalid` domain is reserved and resolves to no host, so the request fails at the name
    // lookup, before any reply could exist.
    CloudService::setBaseAddress("http://kiv-cloud.invalid");
    EXPECT_EQ(askPermission(), NO_CONNECTION);
    EXPECT_EQ(askParams(), NO_CONNECTION);
    CloudService::setBaseAddress(cloud.baseAddress());
}

}  // namespace
}  // namespace kiv
