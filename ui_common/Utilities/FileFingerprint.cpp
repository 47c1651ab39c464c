/*
 * Streams a file through a SHA-256 digest and packs the resulting length and hash into a value
 * that can be compared and logged. Both ways of building a fingerprint end in the ContentDigest
 * overload, so their results are comparable.
 */
#include "ui_common/Utilities/FileFingerprint.h"

#include <QFile>

namespace kiv {

namespace {

constexpr qint64 kReadPieceBytes = 1 << 20;

}  // namespace

std::optional<FileFingerprint> FileFingerprint::of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Sha256 digest;
    // The buffer may start uninitialised because only the bytes just read are hashed.
    QByteArray piece(static_cast<int>(kReadPieceBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), kReadPieceBytes);
        // A negative count is a read error, while zero is the end of the file.
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        digest.update(piece.constData(), static_cast<std::size_t>(read));
    }
    const std::optional<ContentDigest> whole = digest.finish();
    if (!whole)
        return std::nullopt;
    return of(*whole);
}

FileFingerprint FileFingerprint::of(const ContentDigest& digest)
{
    FileFingerprint fingerprint;
    fingerprint.size = static_cast<qint64>(digest.size);
    // This QByteArray constructor copies the bytes, so the fingerprint does not depend on the
    // digest's lifetime.
    fingerprint.sha256 =
        QByteArray(reinterpret_cast<const char*>(digest.sha256.data()), static_cast<int>(digest.sha256.size()));
    return fingerprint;
}

QString FileFingerprint::describe() const
{
    return QString("%1 bytes, SHA-256 %2").arg(size).arg(QString::fromLatin1(sha256.toHex()));
}

}  // namespace kiv
