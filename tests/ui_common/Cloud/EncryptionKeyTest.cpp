/*
 * Checks the key that encrypts the credential files, from its own file on disk to the records
 * sealed with it. A key is generated or loaded first and then used for encrypting and decrypting;
 * before that it refuses to work. Sealing draws a new vector, encrypts and appends the vector to
 * the ciphertext, and unsealing splits the two again. The last test looks at the access rights
 * that saving leaves on the key file and its folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/TempFolder.h"
#include "ui_common/Cloud/CredentialFile.h"
#include "ui_common/Cloud/EncryptionKey.h"

using namespace kiv;
using kiv::test::TempFolder;

namespace {

using Bytes = EncryptionKey::Bytes;

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

mode_t modeOf(const std::filesystem::path& path)
{
    // The zeroed struct makes a failed stat read as mode 0, which matches none of the expected
    // modes. The mask drops the file type bits.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(EncryptionKeyTest, SavedKeyLoadsBackAndIsStoredInterleaved)
{
    TempFolder folder;
    EncryptionKey key;
    key.generateKey();
    ASSERT_EQ(key.bytes().size(), 32u);
    key.save(folder.path().wstring());

    const std::string file = kiv::test::readFile(folder.path() / "1547372.k");
    ASSERT_EQ(file.size(), 32u);
    const Bytes& k = key.bytes();
    // The last key byte is stored first, and the first one is stored last, XORed with it. With
    // k[0] = 0x12 and k[31] = 0x34 the file starts with 0x34 and ends with 0x26, and 0x26 ^ 0x34
    // gives 0x12 back. Bytes 1 and 30 stay in place.
    EXPECT_EQ(static_cast<std::uint8_t>(file[0]), k[31]);
    EXPECT_EQ(static_cast<std::uint8_t>(file[31]), k[31] ^ k[0]);
    EXPECT_EQ(static_cast<std::uint8_t>(file[1]), k[1]);
    EXPECT_EQ(static_cast<std::uint8_t>(file[30]), k[30]);

    EncryptionKey loaded;
    loaded.load(folder.path().wstring());
    EXPECT_EQ(loaded.bytes(), key.bytes());
}

TEST(EncryptionKeyTest, KeyFileOfTheWrongSizeOrMissingIsRefused)
{
    TempFolder folder;
    EncryptionKey key;
    EXPECT_THROW(key.load(folder.path().wstring()), EncryptionKey::NoKey);
    for (const std::size_t size : {0u, 31u, 33u}) {
        writeBytes(folder.path() / "1547372.k", std::string(size, 'k'));
        EXPECT_THROW(key.load(folder.path().wstring()), EncryptionKey::InvalidKey) << size;
    }
    // Any 32 bytes are a key, and what was written under another one does not come back. The
    // record has no check of its own but its padding, which another key passes about once in
    // 256 records, giving other bytes: a record of a fixed key and vector, laid out as a sealed
    // one, fails it; and whatever the vector, another key never gives the written bytes back.
    TempFolder otherFolder;
    writeBytes(otherFolder.path() / "1547372.k", std::string(32, 'o'));
    EncryptionKey original;
    original.load(otherFolder.path().wstring());
    const Bytes plain(40, 'p');
    const Bytes iv(EncryptionKey::IV_SIZE, 0x5a);
    // Put together by hand because sealing draws a random vector, which would make the outcome
    // under the other key vary between runs. The check below confirms that unsealing accepts this
    // layout.
    Bytes record = original.encrypt(plain, iv);
    record.insert(record.end(), iv.begin(), iv.end());
    ASSERT_EQ(CredentialFile::unseal(original, record), plain);
    writeBytes(folder.path() / "1547372.k", std::string(32, 'k'));
    key.load(folder.path().wstring());
    EXPECT_THROW(CredentialFile::unseal(key, record), EncryptionKey::DecryptionFailed);
    // The vectors are random here, so either outcome is fine: an exception, or bytes that differ
    // from the text.
    for (int n = 0; n < 256; ++n) {
        const Bytes sealed = CredentialFile::seal(original, plain);
        try {
            EXPECT_NE(CredentialFile::unseal(key, sealed), plain);
        } catch (const EncryptionKey::DecryptionFailed&) {
        }
    }
}

TEST(EncryptionKeyTest, CipherLengthsFollowThePadding)
{
    EncryptionKey key;
    key.generateKey();
    const Bytes iv = EncryptionKey::generateIv();
    // Padding adds 1 to 16 bytes, so a text that fills its last block gets a whole extra one: 16
    // becomes 32, and 518 becomes 33 blocks or 528 bytes.
    const std::pair<std::size_t, std::size_t> lengths[] = {{0, 16}, {15, 16}, {16, 32}, {47, 48}, {518, 528}};
    for (const auto& [plain, cipher] : lengths) {
        const Bytes text(plain, 'x');
        const Bytes encrypted = key.encrypt(text, iv);
        EXPECT_EQ(encrypted.size(), cipher) << plain;
        EXPECT_EQ(key.decrypt(encrypted, iv), text) << plain;
    }
    // Even an empty text encrypts to 16 bytes, so empty ciphertext cannot be genuine.
    EXPECT_THROW(key.decrypt({}, iv), EncryptionKey::DecryptionFailed);
}

TEST(EncryptionKeyTest, WrongSizedKeysAndVectorsAreRefused)
{
    EncryptionKey key;
    EXPECT_THROW(key.encrypt(Bytes(4), Bytes(16)), EncryptionKey::InvalidKey);  // never made
    // The missing key is reported ahead of the missing folder, which would give SaveKeyFailed.
    EXPECT_THROW(key.save(L"/nonexistent"), EncryptionKey::InvalidKey);
    key.generateKey();
    for (const std::size_t size : {15u, 17u}) {
        EXPECT_THROW(key.encrypt(Bytes(4), Bytes(size)), EncryptionKey::InvalidKey) << size;
        // The 16 bytes of ciphertext are one whole block, which leaves the vector's size as the
        // reason for refusal.
        EXPECT_THROW(key.decrypt(Bytes(16), Bytes(size)), EncryptionKey::InvalidKey) << size;
    }
}

TEST(EncryptionKeyTest, EveryWriteDrawsAFreshVector)
{
    EncryptionKey key;
    key.generateKey();
    const Bytes plain(20, 'a');
    const Bytes first = CredentialFile::seal(key, plain);
    const Bytes second = CredentialFile::seal(key, plain);
    // The same text under the same key must not give the same record, or equal contents could be
    // recognised in the files.
    EXPECT_NE(first, second);
    EXPECT_EQ(CredentialFile::unseal(key, first), plain);
    EXPECT_EQ(CredentialFile::unseal(key, second), plain);
    EXPECT_THROW(CredentialFile::unseal(key, Bytes(15)), EncryptionKey::DecryptionFailed);
}

TEST(EncryptionKeyTest, CredentialFilesAreTheOwnersAlone)
{
    TempFolder root;
    const auto folder = root.path() / "data";
    std::filesystem::create_directory(folder);
    // Folder and key file both start out open to everyone, so saving has to narrow existing rights
    // and not merely create new files with narrow ones.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    writeBytes(folder / "1547372.k", "readable by everyone");
    std::filesystem::permissions(folder / "1547372.k", std::filesystem::perms::all);

    EncryptionKey key;
    key.generateKey();
    key.save(folder.wstring());
    EXPECT_EQ(modeOf(folder / "1547372.k"), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);

    EXPECT_THROW(key.save((root.path() / "missing").wstring()), EncryptionKey::SaveKeyFailed);
    // A regular file in place of the folder fails in the same way as a missing folder.
    const auto plainFile = root.makeFile("file");
    EXPECT_THROW(key.save(plainFile.wstring()), EncryptionKey::SaveKeyFailed);
}

}  // namespace
