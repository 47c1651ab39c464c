#pragma once
// What identifies a file's contents: its length and the SHA-256 digest of its bytes. Taken when a
// file is written and again before it is relied upon, it tells whether the file is still the one
// written, without holding the bytes.

#include <optional>

#include <QByteArray>
#include <QString>

#include "base/Sha256.h"

namespace kiv {

struct FileFingerprint {
    qint64 size = 0;
    QByteArray sha256;

    // Read in pieces, so a recording of any length costs a small buffer. Nothing when the file
    // cannot be read to its end.
    static std::optional<FileFingerprint> of(const QString& path);
    // The fingerprint of bytes whose digest was taken elsewhere, e.g. by their writer.
    static FileFingerprint of(const ContentDigest& digest);

    // "N bytes, SHA-256 <hex>", for the log.
    QString describe() const;

    bool operator==(const FileFingerprint& other) const { return size == other.size && sha256 == other.sha256; }
    bool operator!=(const FileFingerprint& other) const { return !(*this == other); }
};

}  // namespace kiv
