#include "ui_common/Utilities/FileFingerprint.h"

#include <memory>

#include <QFile>

#include <openssl/evp.h>

namespace kiv {

namespace {

constexpr qint64 kReadPieceBytes = 1 << 20;

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::optional<FileFingerprint> FileFingerprint::of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    FileFingerprint fingerprint;
    QByteArray piece(static_cast<int>(kReadPieceBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), kReadPieceBytes);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), piece.constData(), static_cast<std::size_t>(read)) != 1)
            return std::nullopt;
        fingerprint.size += read;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    fingerprint.sha256 = QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length));
    return fingerprint;
}

QString FileFingerprint::describe() const
{
    return QString("%1 bytes, SHA-256 %2").arg(size).arg(QString::fromLatin1(sha256.toHex()));
}

}  // namespace kiv
