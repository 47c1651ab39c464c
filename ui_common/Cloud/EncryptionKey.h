#pragma once
// The installation's own 32-byte key, kept in the credential folder, and AES-256-CBC with it.
// The other credential files are encrypted under it (CredentialFile).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv {

class EncryptionKey {
public:
    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::size_t KEY_SIZE = 32;
    static constexpr std::size_t IV_SIZE = 16;
    static constexpr const char* KEY_FILE_NAME = "1547372.k";

    class NoKey : public std::runtime_error {
    public:
        NoKey() : std::runtime_error("No encryption key") {}
    };
    class InvalidKey : public std::runtime_error {
    public:
        InvalidKey() : std::runtime_error("Encryption key") {}
    };
    class SaveKeyFailed : public std::runtime_error {
    public:
        SaveKeyFailed() : std::runtime_error("Encryption key save failed") {}
    };
    class EncryptionFailed : public std::runtime_error {
    public:
        EncryptionFailed() : std::runtime_error("Encryption failed") {}
    };
    class DecryptionFailed : public std::runtime_error {
    public:
        DecryptionFailed() : std::runtime_error("Decryption failed") {}
    };

    void generateKey();
    // Refuses (InvalidKey) to write a key that was never made.
    void save(const std::wstring& folder) const;
    void load(const std::wstring& folder);

    static Bytes generateIv();
    // PKCS#7 padded: the result is the plain length rounded down to a multiple of 16, plus 16.
    Bytes encrypt(const Bytes& plain, const Bytes& iv) const;
    // A wrong key or damaged cipher text shows as bad padding: DecryptionFailed.
    Bytes decrypt(const Bytes& cipher, const Bytes& iv) const;

    const Bytes& bytes() const { return key_; }

private:
    Bytes key_;
};

}  // namespace kiv
