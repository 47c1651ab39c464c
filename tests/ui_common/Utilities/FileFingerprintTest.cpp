/*
 * Checks FileFingerprint::of against files written moments before: its size and digest must agree
 * with Qt's own SHA-256 of the same bytes, and any change to the content must give an unequal
 * fingerprint. What cannot be read as a file gives no value, whereas an empty file does give one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QCryptographicHash>

#include "tests/support/TempFolder.h"
#include "ui_common/Utilities/FileFingerprint.h"

namespace kiv {
namespace {

using test::TempFolder;

// Writing to a name already in use replaces the whole content, which the changed-file test relies
// on. The stream is closed before the path is returned.
QString writeFile(const TempFolder& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder.str() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return QString::fromStdString(path);
}

// Longer than one read piece, so that the digest runs over several.
std::string severalPieces()
{
    // 3 MiB and 5 bytes, 3145733 in all, so the length is no round number.
    std::string bytes((3 << 20) + 5, '\0');
    // As 31 is odd, each run of 256 bytes holds every byte value once, starting 7, 38, 69.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

TEST(FileFingerprint, IsTheLengthAndTheSha256OfTheBytes)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""}, {"abc", "abc"}, {"several read pieces", severalPieces()}};
    for (const Case& c : cases) {
        const auto fingerprint = FileFingerprint::of(writeFile(folder, c.name, c.bytes));
        ASSERT_TRUE(fingerprint.has_value()) << c.name;
        EXPECT_EQ(fingerprint->size, static_cast<qint64>(c.bytes.size())) << c.name;
        const QByteArray expected = QCryptographicHash::hash(QByteArray::fromStdString(c.bytes),
                                                             QCryptographicHash::Sha256);
        EXPECT_EQ(fingerprint->sha256, expected) << c.name;
    }
    // Pins the wording and the lower-case hex digits.
    EXPECT_EQ(FileFingerprint::of(writeFile(folder, "abc2", "abc"))->describe(),
              "3 bytes, SHA-256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileFingerprint, TellsAChangedFileFromTheOneWritten)
{
    TempFolder folder;
    const std::string bytes = severalPieces();
    const QString path = writeFile(folder, "a.datx", bytes);
    const auto written = FileFingerprint::of(path);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(FileFingerprint::of(path), written);

    std::string oneByteOff = bytes;
    // One flipped bit leaves the length as it was, so only the digest can tell.
    oneByteOff[oneByteOff.size() / 2] ^= 0x01;
    writeFile(folder, "a.datx", oneByteOff);
    EXPECT_NE(FileFingerprint::of(path), written);
    // Here the length differs too, by the one byte cut off.
    writeFile(folder, "a.datx", bytes.substr(0, bytes.size() - 1));
    EXPECT_NE(FileFingerprint::of(path), written);

    EXPECT_FALSE(FileFingerprint::of(QString::fromStdString(folder.str() + "/gone.datx")).has_value());
    EXPECT_FALSE(FileFingerprint::of(QString::fromStdString(folder.str())).has_value()) << "a folder";
}

}  // namespace
}  // namespace kiv
