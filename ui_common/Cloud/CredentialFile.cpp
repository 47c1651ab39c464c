/*
 * Reads, writes and encrypts the small files of the credential store. A caller seals plain bytes
 * and writes the record, and later reads the record, unseals it and takes its text. Sealing needs
 * a key that is already generated or loaded. Failures to open or write come back as values, those
 * of the cipher as exceptions.
 */
#include "ui_common/Cloud/CredentialFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/parse/Utilities.h"

namespace kiv {

QString CredentialFile::path(const std::wstring& folder, const char* name)
{
    return QString::fromStdWString(folder + L"/" + utf8ToWide(name));
}

std::optional<CredentialFile::Bytes> CredentialFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    return Bytes(content.begin(), content.end());
}

bool CredentialFile::write(const QString& path, const Bytes& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file, so the credentials are never readable by others, not even briefly.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto written = file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        // After cancelWriting, commit discards the temporary file and leaves the old one in place.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

void CredentialFile::remove(const QString& path)
{
    QFile::remove(path);
}

CredentialFile::Bytes CredentialFile::seal(const EncryptionKey& key, const Bytes& plain)
{
    const Bytes iv = EncryptionKey::generateIv();
    Bytes record = key.encrypt(plain, iv);
    // The vector is not secret but decryption needs it: 40 plain bytes become 48 of cipher text
    // plus 16, a record of 64.
    record.insert(record.end(), iv.begin(), iv.end());
    return record;
}

CredentialFile::Bytes CredentialFile::unseal(const EncryptionKey& key, const Bytes& record)
{
    if (record.size() < EncryptionKey::IV_SIZE)
        throw EncryptionKey::DecryptionFailed();
    // The last 16 bytes are the vector; a 64-byte record splits into 48 and 16.
    const auto split = record.end() - static_cast<std::ptrdiff_t>(EncryptionKey::IV_SIZE);
    return key.decrypt(Bytes(record.begin(), split), Bytes(split, record.end()));
}

QString CredentialFile::text(const Bytes& plain)
{
    const QByteArray raw(reinterpret_cast<const char*>(plain.data()), static_cast<int>(plain.size()));
    const int end = raw.indexOf('\0');
    return QString::fromUtf8(end < 0 ? raw : raw.left(end));
}

}  // namespace kiv
