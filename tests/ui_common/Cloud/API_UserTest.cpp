#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/API/API_User.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"
#include "ui_common/Cloud/Tokens.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

class API_UserTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        key.generateKey();
    }
    std::wstring folder() const { return temp.path().wstring(); }
    // The spy exists before the request starts, and the local manager outlives the wait, so the
    // reply is handled before its manager goes. A failed assertion here leaves this helper, not
    // the calling test.
    void answer(StandinCloud& cloud, const QString& body)
    {
        cloud.script("/api/user", {{"body", body}, {"times", 1}});
        QNetworkAccessManager manager;
        QSignalSpy done(&user, &API_User::userInfoSuccess);
        user.requestUser(manager, Tokens());
        ASSERT_TRUE(done.wait(5'000));
    }

    TempFolder temp;
    EncryptionKey key;
    API_User user;
};

TEST_F(API_UserTest, RepliesFillTheWholeRecord)
{
    StandinCloud cloud;
    answer(cloud, R"({"firstname": "Ann", "lastname": "Lee", "userid": 12, "userlevel": 2})");
    EXPECT_EQ(user.getFirstName(), "Ann");
    EXPECT_EQ(user.getLastName(), "Lee");
    EXPECT_EQ(user.getUserId(), 12);
    EXPECT_EQ(user.getUserLevel(), 2);
    EXPECT_EQ(cloud.requests().at(0).toObject().value("headers").toObject().value("authorization").toString(),
              "Bearer ");

    // An id sent as text is not converted: "12" reads as 0, and without an id the first name alone
    // does not make a user.
    answer(cloud, R"({"firstname": "Ann", "userid": "12"})");
    EXPECT_EQ(user.getUserId(), 0);
    EXPECT_FALSE(user.hasUser());
    answer(cloud, "{}");
    EXPECT_EQ(user.getFirstName(), "");
    EXPECT_EQ(user.getUserLevel(), 0);
}

TEST_F(API_UserTest, RecordRoundTripsAndClearingForgetsTheUser)
{
    StandinCloud cloud;
    answer(cloud, R"({"firstname": "Zoë", "lastname": "Ó Briain", "userid": -5, "userlevel": 3})");
    user.saveUserInfo(folder(), key);
    const auto file = temp.path() / API_User::FILE_NAME;
    ASSERT_TRUE(std::filesystem::exists(file));

    // A second object can get these values from the file alone.
    API_User read;
    read.readUserInfo(folder(), key);
    EXPECT_EQ(read.getFirstName(), "Zoë");
    EXPECT_EQ(read.getLastName(), "Ó Briain");
    EXPECT_EQ(read.getUserId(), -5);
    EXPECT_EQ(read.getUserLevel(), 3);

    read.clearUserInfo(folder());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(read.getFirstName(), "");
    EXPECT_FALSE(read.hasUser());
    EXPECT_THROW(read.readUserInfo(folder(), key), API_User::NoUserInfo);
}

TEST_F(API_UserTest, DamagedFilesAreInvalid)
{
    const auto file = temp.path() / API_User::FILE_NAME;
    const auto sealed = [&](const std::string& plain) {
        const auto record = CredentialFile::seal(key, EncryptionKey::Bytes(plain.begin(), plain.end()));
        return std::string(record.begin(), record.end());
    };
    // A record is ciphertext followed by a 16 byte vector, so 5 bytes lack a vector, 16 leave no
    // ciphertext and 48 hold two blocks that this key did not write. The sealed rows decrypt well
    // and fail on their fields: six and three.
    const std::pair<const char*, std::string> cases[] = {
        {"shorter than a vector", std::string(5, 'u')},
        {"only a vector", std::string(16, 'u')},
        {"under another key", std::string(48, 'u')},
        {"a colon in the first name", sealed("A:n:n:Lee:12:2")},
        {"three fields", sealed("Ann:Lee:12")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_THROW(user.readUserInfo(folder(), key), API_User::InvalidUserInfo);
    }
}

}  // namespace
