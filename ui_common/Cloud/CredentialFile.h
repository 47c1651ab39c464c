#pragma once
// One file of the credential store: where it lies, how it is read and written, and the
// encrypted record layout shared by the files after the key (cipher text, then its 16-byte
// initialisation vector).

#include <optional>
#include <string>

#include <QString>

#include "ui_common/Cloud/EncryptionKey.h"

namespace kiv {

class CredentialFile {
public:
    using Bytes = EncryptionKey::Bytes;

    CredentialFile() = delete;

    // The folder followed by "/" and the name, nothing normalised.
    static QString path(const std::wstring& folder, const char* name);

    // Nothing when the file cannot be opened.
    static std::optional<Bytes> read(const QString& path);
    // Replaces the file as a whole (a failed write leaves the old one), readable and writable by
    // its owner only, in a folder only its owner may enter. False when it cannot be written.
    static bool write(const QString& path, const Bytes& bytes);
    // Gone afterwards; a missing file is fine.
    static void remove(const QString& path);

    // Encrypts under a fresh initialisation vector and appends the vector.
    static Bytes seal(const EncryptionKey& key, const Bytes& plain);
    // Undoes seal. A record too short to hold a vector is damaged: DecryptionFailed.
    static Bytes unseal(const EncryptionKey& key, const Bytes& record);

    // The text of an unsealed record up to its first zero byte, as UTF-8.
    static QString text(const Bytes& plain);
};

}  // namespace kiv
