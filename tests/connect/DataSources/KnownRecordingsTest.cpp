// The program's memory of how each logger's recording was described before a set-up: kept in a
// file that a later run reads back, and never trusted beyond what it can read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Log.h"
#include "connect/DataSources/KnownRecordings.h"
#include "core/parse/DatxHeader.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

DatxHeader recordingAt8g()
{
    DatxHeader header;
    header.timeBaseSeconds = 600000000;
    header.startOffsetSeconds = 60;
    header.stopOffsetSeconds = 7260;
    header.ledFlashCount = 2250;
    header.stopSector = 1800;
    header.sampleRate = 20;
    header.bitResolution = 10;
    header.rangeCode = 2;
    header.compression = 4;
    header.dataLayout = 3;
    header.payloadBytesPerSector = 248;
    header.setupNumber = 7;
    header.startMode = 1;
    return header;
}

TEST(KnownRecordings, AProgramStartedAnewReadsTheRecordingAsItWasMade)
{
    // A code from a logger may hold anything, or nothing.
    for (const char* fileCode : {"A;B\nC", ""}) {
        SCOPED_TRACE(fileCode);
        test::TempFolder folder;
        DatxHeader made = recordingAt8g();
        made.fileCode = fileCode;
        {
            KnownRecordings known;
            known.setFolder(folder.str() + "/");
            known.remember("MK140100", made);
        }
        KnownRecordings later;
        later.setFolder(folder.str() + "/");
        // The same recording, described by the block of a set-up that did not end.
        DatxHeader told = made;
        told.rangeCode = 1;
        told.sampleRate = 40;
        told.fileCode = "NEXT";
        const std::optional<KnownRecordings::Description> was = later.restore("MK140100", told);
        ASSERT_TRUE(was.has_value());
        EXPECT_EQ(was->rangeCode, 1);
        EXPECT_EQ(told.rangeCode, 2);
        EXPECT_EQ(told.sampleRate, 20);
        EXPECT_EQ(told.fileCode, made.fileCode);

        // Another recording of the logger, or the same recording of another logger, is left alone.
        DatxHeader newer = told;
        newer.rangeCode = 1;
        newer.timeBaseSeconds += 86400;
        EXPECT_FALSE(later.restore("MK140100", newer).has_value());
        EXPECT_EQ(newer.rangeCode, 1);
        DatxHeader other = made;
        other.rangeCode = 1;
        EXPECT_FALSE(later.restore("MK140101", other).has_value());
        EXPECT_EQ(other.rangeCode, 1);
    }
}

TEST(KnownRecordings, LinesThatCannotBeReadAreLeftOutAndSaid)
{
    test::TempFolder folder;
    {
        KnownRecordings known;
        known.setFolder(folder.str() + "/");
        known.remember("MK140100", recordingAt8g());
    }
    const std::filesystem::path file = folder.path() / KnownRecordings::kFileName;
    {
        std::ofstream out(file, std::ios::app);
        out << "4d4b;1;2;3\n";
        out << "zz;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;\n";
        out << std::string(5000, ';') << "\n";
    }
    log::ScopedObserver observer;
    KnownRecordings later;
    later.setFolder(folder.str() + "/");
    EXPECT_TRUE(later.entryOf("MK140100").has_value());
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "3 line(s)"));
}

// Two programs may run side by side on one device-log folder. What each notes is kept beside what
// the other noted, whenever either read the file, and each finds what the other noted since.
TEST(KnownRecordings, TwoProgramsOnOneFolderKeepEachOthersNotes)
{
    test::TempFolder folder;
    KnownRecordings first;
    KnownRecordings second;
    first.setFolder(folder.str() + "/");
    second.setFolder(folder.str() + "/");
    DatxHeader other = recordingAt8g();
    other.stopSector = 900;
    EXPECT_TRUE(first.remember("MK140100", recordingAt8g()));
    EXPECT_TRUE(second.remember("MK140200", other));
    EXPECT_TRUE(first.remember("MK140300", other));
    for (const char* serial : {"MK140100", "MK140200", "MK140300"}) {
        SCOPED_TRACE(serial);
        EXPECT_TRUE(first.entryOf(serial).has_value());
        EXPECT_TRUE(second.entryOf(serial).has_value());
        KnownRecordings later;
        later.setFolder(folder.str() + "/");
        EXPECT_TRUE(later.entryOf(serial).has_value());
    }
    // What the other noted since is what restores a recording.
    DatxHeader told = other;
    told.rangeCode = 1;
    EXPECT_TRUE(second.restore("MK140300", told).has_value());
    EXPECT_EQ(told.rangeCode, 2);
}

// A note that cannot be stored says so, and is not taken for one that was.
TEST(KnownRecordings, ANoteThatCannotBeStoredSaysSo)
{
    test::TempFolder folder;
    KnownRecordings known;
    known.setFolder(folder.str() + "/");
    // Where the note's file would be written whole, a folder stands.
    std::filesystem::create_directory(folder.path() / (std::string(KnownRecordings::kFileName) + ".tmp"));
    log::ScopedObserver observer;
    EXPECT_FALSE(known.remember("MK140100", recordingAt8g()));
    EXPECT_TRUE(observer.contains(log::Level::WARNING, "Known recordings: cannot write"));
    KnownRecordings later;
    later.setFolder(folder.str() + "/");
    EXPECT_FALSE(later.entryOf("MK140100").has_value());
}

}  // namespace
}  // namespace kiv
