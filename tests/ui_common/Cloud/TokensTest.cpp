/*
 * Runs Tokens through its life: saving to and reading from an encrypted file, taking over a token
 * reply, signing out and refreshing. The file tests share a temporary folder and a fresh key, and
 * write damaged records straight to the path that Tokens reads. The network tests start a
 * StandinCloud before the first request, script its answers, wait on a signal of Tokens and then
 * inspect the requests the service saw. Each signal spy is created before the call it watches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/ClientCredentials.h"
#include "ui_common/Cloud/CloudRequestUtility.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"
#include "ui_common/Cloud/Tokens.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

class TokensTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The failure signals carry a CommsFailure, which a signal spy can record and hand back
        // through value<CommsFailure>() once the type is registered.
        registerCommsFailureMetaType();
        key.generateKey();
    }
    std::wstring folder() const { return temp.path().wstring(); }
    std::filesystem::path file() const { return temp.path() / Tokens::FILE_NAME; }

    TempFolder temp;
    EncryptionKey key;
    Tokens tokens;
};

TEST_F(TokensTest, TokensOfAnyLengthReadBackExactly)
{
    const DateTime expiry(2027, 3, 4, 5, 6, 7);
    // The pairs surround 256, where a length no longer fits in one byte, and include empty tokens
    // on either side. The refresh token doubles when encoded: 300 characters become 600 bytes, so
    // a length counted in characters would cut it short.
    const std::pair<int, int> lengths[] = {{0, 0}, {1, 300}, {255, 256}, {256, 256}, {257, 0}, {2000, 1500}};
    for (const auto& [accessLength, refreshLength] : lengths) {
        SCOPED_TRACE(accessLength);
        tokens.setAccessToken(QString(accessLength, 'a'));
        tokens.setRefreshToken(QString(refreshLength, QChar(0x00e9)));  // two UTF-8 bytes each
        tokens.setExpiry(expiry);
        tokens.saveTokens(folder(), key);

        Tokens read;
        read.readTokens(folder(), key);
        EXPECT_EQ(read.getAccessToken(), tokens.getAccessToken());
        EXPECT_EQ(read.getRefreshToken(), tokens.getRefreshToken());
        EXPECT_EQ(read.getExpiry(), expiry);
    }
}

TEST_F(TokensTest, ShortOrDamagedFilesAreInvalidTokens)
{
    // No file at all is NoTokens; a file that exists but cannot be used, as in the cases below, is
    // InvalidTokens.
    EXPECT_THROW(tokens.readTokens(folder(), key), Tokens::NoTokens);

    // Seals the text with the fixture's own key, so that the case gets past decryption and fails
    // on the layout inside.
    const auto sealed = [&](const std::string& plain) {
        const auto record = CredentialFile::seal(key, EncryptionKey::Bytes(plain.begin(), plain.end()));
        return std::string(record.begin(), record.end());
    };
    // The size is given because a constructor reading up to the first zero byte would yield an
    // empty string.
    const std::string lengthOnly("\0\0\0\x05", 4);
    // 544 bytes are 34 blocks of 16, and 543 miss that by one. Eight zero bytes are two lengths of
    // 0, so that record stops where the expiry should begin; the last case adds six bytes of
    // expiry and one too many. The length 5 has only the three bytes "abc" behind it.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"shorter than a block and a vector", std::string(31, 'x')},
        {"not whole blocks", std::string(543, 'x')},
        {"random blocks", std::string(544, 'x')},
        {"no expiry", sealed(std::string(8, '\0'))},
        {"a length beyond the record", sealed(lengthOnly + "abc")},
        {"bytes after the expiry", sealed(std::string(8, '\0') + "123456" + "7")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
        // Gives the failed read something to discard: a damaged file must leave no earlier token
        // in memory.
        tokens.setAccessToken("kept?");
        EXPECT_THROW(tokens.readTokens(folder(), key), Tokens::InvalidTokens);
        EXPECT_EQ(tokens.getAccessToken(), "");
    }
}

TEST_F(TokensTest, TokenReplySetsTheExpiryFromNow)
{
    tokens.storeTokenReply(R"({"access_token": "A", "refresh_token": "R", "expires_in": 3600})");
    DateTime now;
    now.setToNow();
    EXPECT_EQ(tokens.getAccessToken(), "A");
    EXPECT_EQ(tokens.getRefreshToken(), "R");
    EXPECT_NEAR(static_cast<double>(now.secondsUntil(tokens.getExpiry())), 3600.0, 2.0);

    // A reply without the other fields does not keep their old values: the refresh token becomes
    // empty and the expiry is about now.
    tokens.storeTokenReply(R"({"access_token": "B"})");
    EXPECT_EQ(tokens.getRefreshToken(), "");
    EXPECT_NEAR(static_cast<double>(now.secondsUntil(tokens.getExpiry())), 0.0, 2.0);

    // Valid JSON that is not an object is refused before a token changes, so "B" stays.
    EXPECT_THROW(tokens.storeTokenReply("[]"), CloudRequestUtility::InvalidJson);
    EXPECT_EQ(tokens.getAccessToken(), "B");
}

TEST_F(TokensTest, SignOutSendsTheClientIdAndClearForgetsEverything)
{
    StandinCloud cloud;
    cloud.script("/api/signout", {{"body", "{}"}});
    QNetworkAccessManager manager;
    tokens.setAccessToken("A");
    tokens.setRefreshToken("R");
    tokens.saveTokens(folder(), key);

    QSignalSpy done(&tokens, &Tokens::signOutSuccessful);
    tokens.signOut(manager, "abc");
    ASSERT_TRUE(done.wait(5'000));
    const QJsonObject sent = cloud.requestsTo("/api/signout").at(0).toObject();
    // The body is compared byte for byte with the indented form, which toJson() gives by default.
    EXPECT_EQ(sent.value("body").toString(), QJsonDocument(QJsonObject{{"clientID", "abc"}}).toJson());
    EXPECT_EQ(sent.value("headers").toObject().value("authorization").toString(), "Bearer A");

    tokens.clearTokens(folder());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(tokens.getAccessToken(), "");
    EXPECT_EQ(tokens.getExpiry(), DateTime());
    EXPECT_THROW(tokens.signOut(manager, "abc"), Tokens::NoTokens);
    // Still one request: the refused sign-out threw without sending anything.
    EXPECT_EQ(cloud.requestsTo("/api/signout").size(), 1);
}

TEST_F(TokensTest, AFailedSignOutKeepsTheTokens)
{
    StandinCloud cloud;
    // An empty body counts as a failure, while the "{}" of the test above counts as success.
    cloud.script("/api/signout", {{"body", ""}});
    QNetworkAccessManager manager;
    tokens.setAccessToken("A");
    tokens.setRefreshToken("R");
    QSignalSpy failed(&tokens, &Tokens::signOutFailed);
    tokens.signOut(manager, "abc");
    ASSERT_TRUE(failed.wait(5'000));
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);
    EXPECT_EQ(tokens.getAccessToken(), "A");
}

TEST_F(TokensTest, RefreshTradesTheRefreshTokenForNewTokens)
{
    StandinCloud cloud;
    QNetworkAccessManager manager;
    ClientCredentials credentials;
    QSignalSpy created(&credentials, &ClientCredentials::clientCredentialsCreated);
    credentials.requestNewCredentials(manager, 1);
    ASSERT_TRUE(created.wait(5'000));

    // Tokens the stand-in knows, obtained through its refresh grant once scripted.
    cloud.script("/oauth/token", {{"body", R"({"access_token": "old", "refresh_token": "unknown", "expires_in": 1})"},
                                  {"times", 1}});
    QSignalSpy refreshed(&tokens, &Tokens::tokensRefreshed);
    QSignalSpy failed(&tokens, &Tokens::tokensRefreshFailed);
    // Any text will do, since the scripted answer does not check it. That answer holds for one
    // request and leaves "unknown" as the refresh token, which the second request then sends to
    // the service itself.
    tokens.setRefreshToken("anything");
    tokens.refreshTokens(manager, credentials.getClientId(), credentials.getClientSecret());
    ASSERT_TRUE(refreshed.wait(5'000));
    EXPECT_EQ(tokens.getAccessToken(), "old");

    // The stand-in refuses a refresh token it never issued.
    tokens.refreshTokens(manager, credentials.getClientId(), credentials.getClientSecret());
    ASSERT_TRUE(failed.wait(5'000));
    EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), REQUEST_FAILED);

    const QJsonObject form = cloud.requestsTo("/oauth/token").at(1).toObject();
    EXPECT_THAT(form.value("body").toString().toStdString(),
                testing::AllOf(testing::HasSubstr("grant_type=refresh_token"), testing::HasSubstr("refresh_token=unknown")));

    tokens.setRefreshToken("");
    EXPECT_THROW(tokens.refreshTokens(manager, "id", "secret"), Tokens::NoTokens);
}

}  // namespace
