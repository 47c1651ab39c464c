/*
 * Makes, stores and uses the installation's AES key. generateKey or load must fill key_ before
 * save, encrypt or decrypt, which otherwise throw InvalidKey. On disk the bytes are rearranged by
 * interleave, and load undoes that with deinterleave, so the two must change together or existing
 * key files stop working. Random bytes for keys and vectors come from OpenSSL, and a failure there
 * is also reported as InvalidKey.
 */
#include "ui_common/Cloud/EncryptionKey.h"

#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "ui_common/Cloud/CredentialFile.h"

namespace kiv {

namespace {

void initialiseLibrary()
{
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                            OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_LOAD_CONFIG,
                        nullptr);
}

EncryptionKey::Bytes randomBytes(std::size_t count)
{
    EncryptionKey::Bytes bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw EncryptionKey::InvalidKey();
    return bytes;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key is not stored in its order: the file's first half holds the key's second half
// reversed at even places, and the second half holds those bytes XORed with the first half's.
EncryptionKey::Bytes interleave(const EncryptionKey::Bytes& k)
{
    EncryptionKey::Bytes s(EncryptionKey::KEY_SIZE);
    // Works on the pairs i and 31 - i; pairs with an odd i are copied unchanged. With k[0] = 0x0F
    // and k[31] = 0xF0, s[0] becomes 0xF0 and s[31] becomes 0xFF.
    for (std::size_t i = 0; i < 16; ++i) {
        if (i % 2 == 0) {
            s[i] = k[31 - i];
            s[31 - i] = k[31 - i] ^ k[i];
        } else {
            s[i] = k[i];
            s[31 - i] = k[31 - i];
        }
    }
    return s;
}

EncryptionKey::Bytes deinterleave(const EncryptionKey::Bytes& s)
{
    EncryptionKey::Bytes k(s);
    // XOR cancels itself: 0xF0 ^ 0xFF gives back k[0] = 0x0F, and s[0] is k[31] as it stands. Odd
    // places were already right in the copy.
    for (std::size_t i = 0; i < 16; i += 2) {
        k[i] = s[i] ^ s[31 - i];
        k[31 - i] = s[i];
    }
    return k;
}

}  // namespace

void EncryptionKey::generateKey()
{
    key_ = randomBytes(KEY_SIZE);
}

void EncryptionKey::save(const std::wstring& folder) const
{
    if (key_.size() != KEY_SIZE)
        throw InvalidKey();
    if (!CredentialFile::write(CredentialFile::path(folder, KEY_FILE_NAME), interleave(key_)))
        throw SaveKeyFailed();
}

void EncryptionKey::load(const std::wstring& folder)
{
    const auto file = CredentialFile::read(CredentialFile::path(folder, KEY_FILE_NAME));
    if (!file)
        throw NoKey();
    // Both checks come before the assignment, so a failed load leaves the key held in memory as it
    // was.
    if (file->size() != KEY_SIZE)
        throw InvalidKey();
    key_ = deinterleave(*file);
}

EncryptionKey::Bytes EncryptionKey::generateIv()
{
    return randomBytes(IV_SIZE);
}

EncryptionKey::Bytes EncryptionKey::encrypt(const Bytes& plain, const Bytes& iv) const
{
    if (key_.size() != KEY_SIZE || iv.size() != IV_SIZE)
        throw InvalidKey();
    initialiseLibrary();
    // Padding always adds 1 to 16 bytes: 20 plain bytes give 32, 32 give 48 and none give 16.
    const std::size_t paddedLength = plain.size() / 16 * 16 + 16;
    const int plainLength = static_cast<int>(plain.size());
    Bytes out(paddedLength);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int updateLength = 0;
    int finalLength = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key_.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), out.data(), &updateLength, plain.data(), plainLength) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out.data() + updateLength, &finalLength) != 1 ||
        static_cast<std::size_t>(updateLength + finalLength) != paddedLength)
        throw EncryptionFailed();
    return out;
}

EncryptionKey::Bytes EncryptionKey::decrypt(const Bytes& cipher, const Bytes& iv) const
{
    if (key_.size() != KEY_SIZE || iv.size() != IV_SIZE)
        throw InvalidKey();
    initialiseLibrary();
    // The final block may be written in full before the padding is stripped.
    Bytes out(cipher.size() + 16);
    const int cipherLength = static_cast<int>(cipher.size());
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int updateLength = 0;
    int finalLength = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key_.data(), iv.data()) != 1 ||
        EVP_DecryptUpdate(context.get(), out.data(), &updateLength, cipher.data(), cipherLength) != 1 ||
        EVP_DecryptFinal_ex(context.get(), out.data() + updateLength, &finalLength) != 1)
        throw DecryptionFailed();
    // The buffer was larger than needed. For 48 cipher bytes the padding leaves 32 to 47 bytes of
    // plain text.
    out.resize(static_cast<std::size_t>(updateLength + finalLength));
    return out;
}

}  // namespace kiv
