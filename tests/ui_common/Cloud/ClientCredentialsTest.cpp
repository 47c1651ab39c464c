/*
 * Checks how a client's id and secret are obtained by registering with the cloud, kept in an
 * encrypted file and read back. Registration is asynchronous and ends in a created or a failed
 * signal, while reading a file finishes within the call and reports trouble by throwing. The
 * fixture's key and folder are shared by saving and reading. Its helper seals a chosen text in
 * place of real credentials, so the parsing rules can be tested apart from the encryption.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include "base/Log.h"
#include "tests/support/TempFolder.h"
#include "tests/ui_common/Cloud/StandinCloud.h"
#include "ui_common/Cloud/ClientCredentials.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"

using namespace kiv;
using kiv::test::StandinCloud;
using kiv::test::TempFolder;

namespace {

class ClientCredentialsTest : public testing::Test {
protected:
    void SetUp() override
    {
        registerCommsFailureMetaType();
        key.generateKey();
    }
    std::wstring folder() const { return temp.path().wstring(); }
    // Uses the file name that the credentials object reads, so a following read finds this text.
    // The text needs 32 to 47 bytes to get past the size check.
    void writeSealed(const std::string& text)
    {
        const auto record = CredentialFile::seal(key, EncryptionKey::Bytes(text.begin(), text.end()));
        ASSERT_TRUE(CredentialFile::write(CredentialFile::path(folder(), ClientCredentials::FILE_NAME), record));
    }

    TempFolder temp;
    EncryptionKey key;
    ClientCredentials credentials;
};

TEST_F(ClientCredentialsTest, RegistersWithTheCloudAndKeepsTheCredentials)
{
    StandinCloud cloud;
    QNetworkAccessManager manager;
    QSignalSpy created(&credentials, &ClientCredentials::clientCredentialsCreated);
    credentials.requestNewCredentials(manager, 1);
    ASSERT_TRUE(created.wait(5'000));
    EXPECT_TRUE(credentials.getClientId().startsWith("kivclient_"));
    EXPECT_GT(credentials.getClientNumber(), 0u);

    const QJsonObject sent = cloud.requestsTo("/creg").at(0).toObject();
    EXPECT_EQ(sent.value("query").toObject().value("clientType").toArray().at(0).toString(), "1");
    // Registration uses the built-in credential with Basic authorization, because the client has
    // no id or secret of its own yet.
    EXPECT_EQ(sent.value("headers").toObject().value("authorization").toString(),
              QString("Basic ") + ClientCredentials::REGISTRATION_CREDENTIAL);

    credentials.saveClientCredentials(folder(), key);
    ClientCredentials read;
    QSignalSpy readSignal(&read, &ClientCredentials::clientCredentialsRead);
    read.readClientCredentialsFromFile(folder(), key);
    // The signal is emitted during the read itself, so no waiting is needed.
    EXPECT_EQ(readSignal.count(), 1);
    EXPECT_EQ(read.getClientId(), credentials.getClientId());
    EXPECT_EQ(read.getClientSecret(), credentials.getClientSecret());
}

TEST_F(ClientCredentialsTest, RegistrationRepliesOfTheWrongShape)
{
    StandinCloud cloud;
    QNetworkAccessManager manager;
    // An empty object counts as a successful registration with empty credentials, whereas an array
    // is an invalid reply. The 403 row has a readable body to show that the status decides first.
    // The reason in the first row is not looked at.
    const std::tuple<const char*, QJsonObject, bool, CommsFailure> cases[] = {
        {"empty object", {{"body", "{}"}}, true, REQUEST_FAILED},
        {"array", {{"body", "[]"}}, false, INVALID_REPLY},
        {"refused", {{"status", 403}, {"body", "{}"}}, false, REQUEST_FAILED},
    };
    for (const auto& [name, answer, succeeds, reason] : cases) {
        SCOPED_TRACE(name);
        cloud.script("/creg", answer);
        QSignalSpy created(&credentials, &ClientCredentials::clientCredentialsCreated);
        QSignalSpy failed(&credentials, &ClientCredentials::clientCredentialsFailed);
        credentials.requestNewCredentials(manager, 1);
        ASSERT_TRUE(kiv::test::waitUntil([&] { return created.count() + failed.count() > 0; }));
        EXPECT_EQ(created.count(), succeeds ? 1 : 0);
        if (!succeeds) {
            EXPECT_EQ(failed.at(0).at(0).value<CommsFailure>(), reason);
        }
    }
    EXPECT_EQ(credentials.getClientId(), "");
}

TEST_F(ClientCredentialsTest, DamagedFilesAreInvalid)
{
    // With no file at all the error is a different one, so this check has to come before any file
    // is written.
    EXPECT_THROW(credentials.readClientCredentialsFromFile(folder(), key), ClientCredentials::NoClientCredentials);
    const auto path = temp.path() / ClientCredentials::FILE_NAME;
    // Exactly 64 bytes are accepted: 48 of ciphertext and 16 of vector. These sizes miss it by one
    // on either side.
    for (const std::size_t size : {63u, 65u}) {
        std::ofstream(path, std::ios::binary) << std::string(size, 'c');
        EXPECT_THROW(credentials.readClientCredentialsFromFile(folder(), key),
                     ClientCredentials::InvalidClientCredentials);
    }
    {
        kiv::log::ScopedObserver log;
        // The size is right here, so the read gets as far as decrypting, as the log line shows.
        std::ofstream(path, std::ios::binary) << std::string(64, 'c');
        EXPECT_THROW(credentials.readClientCredentialsFromFile(folder(), key),
                     ClientCredentials::InvalidClientCredentials);
        EXPECT_TRUE(log.contains("Decryption failed"));
    }
    // These texts are 39 and 35 bytes long, so both pass the size check and decrypt. They fail
    // because one has no colon and the other has two, where a single one must separate id and
    // secret.
    for (const std::string text : {"kivclient_1234-no-separator-here-at-all", "kivclient_1234:secret:more-secret-x"}) {
        writeSealed(text);
        EXPECT_THROW(credentials.readClientCredentialsFromFile(folder(), key),
                     ClientCredentials::InvalidClientCredentials)
            << text;
    }
    EXPECT_EQ(credentials.getClientId(), "");
}

TEST_F(ClientCredentialsTest, ClientNumberIsTheNumberAfterTheOnlyUnderscore)
{
    // The number counts only if there is exactly one underscore and nothing but digits after it:
    // "a_b_1" and "abc_12x" both give 0. One object reads all the rows, so a 0 after 123 also
    // shows that no earlier number is kept.
    const std::pair<const char*, quint32> cases[] = {
        {"abc_123", 123}, {"abc_", 0},       {"_7", 7},   {"a_b_1", 0},
        {"abc123", 0},    {"abc_12x", 0},    {"x_4294967295", 4294967295u},
    };
    // The secret's length makes up for the id's, so each text has 41 bytes: "abc_123" gives 7 + 1
    // + 33. Padding takes that to 48, and the vector to 64.
    for (const auto& [id, number] : cases) {
        // A 32 to 47 byte text is the only one the file takes.
        writeSealed(std::string(id) + ":" + std::string(40 - std::string(id).size(), 's'));
        credentials.readClientCredentialsFromFile(folder(), key);
        EXPECT_EQ(credentials.getClientNumber(), number) << id;
    }
}

TEST_F(ClientCredentialsTest, SavingIntoAFolderThatCannotHoldItFails)
{
    // A regular file stands where the folder should be, so no file can be created below it.
    const auto notAFolder = temp.makeFile("plain");
    EXPECT_THROW(credentials.saveClientCredentials(notAFolder.wstring(), key),
                 ClientCredentials::SaveCredentialsFailed);
}

}  // namespace
