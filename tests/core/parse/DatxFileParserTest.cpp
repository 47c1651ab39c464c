/*
 * Writes and parses recordings in temporary folders and compares the files, statuses, log messages
 * and digests with what DatxFileParser reports. For writing, fillRecording() loads a header,
 * section bytes and trailer records into a parser, writeDatxFile() puts them on disk, and the test
 * checks the bytes or reads them back. For parsing, a test lays out .datx, .dat, .cfg or .cwa
 * files by hand and looks at the status parseFile() leaves. The sizes used throughout are a
 * 1024-byte header block, 1023 bytes of it in legacy .dat files, a 4-byte "tail" marker and 18
 * bytes for each full trailer record. Failing writes are checked for two things: the call reports
 * false, and the folder holds no partial file.
 */
#include "base/Log.h"
#include "core/parse/DatxDataSectionFactory.h"
#include "core/parse/DatxFileParser.h"
#include "core/parse/HeaderBlockLayout.h"
#include "tests/core/parse/ConfigFileFixtures.h"
#include "tests/core/parse/HeaderFixtures.h"
#include "tests/core/parse/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kiv {
namespace {

using log::Level;
using test::asText;
using test::encoded;
using test::fullHeader;
using test::readFile;
using test::TempDir;

std::vector<std::uint8_t> sectionBytes(std::size_t n)
{
    // A fixed pattern (3, 10, 17 and so on, wrapping at 256) lets a test compute the same bytes
    // again for comparison. Neighbouring bytes differ, so a shifted section shows up.
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// A downloaded recording: the full header, `n` section bytes and three 18-byte trailer records.
void fillRecording(DatxFileParser& parser, const DatxHeader& header, std::size_t n)
{
    // The header goes in first because createDataSection() takes no argument and the kind of
    // section depends on the device code.
    parser.getHeader() = header;
    parser.createDataSection();
    parser.getDataSection().rawData = sectionBytes(n);
    DatxSensorData& sensors = parser.getSensorData();
    sensors.sampleRate = static_cast<std::uint32_t>(header.sampleRate);
    // The values change with `i` where possible, so that records read back in the wrong order do
    // not compare equal: the battery values are 180, 179 and 178, the temperatures 500, 501 and
    // 502.
    for (std::uint32_t i = 0; i < 3; ++i) {
        sensors.addBatteryRecord(10 + i, 100 + i, true);
        sensors.addBatteryValue(static_cast<std::uint16_t>(180 - i));
        sensors.addMagnetometerSample(1, -2, 3);
        sensors.addBarometerSample(1000, 128);
        sensors.temperatureValue.push_back(static_cast<std::uint16_t>(500 + i));
    }
}

std::string trailerOf(const DatxSensorData& sensors)
{
    // The expected trailer comes from the same writeTrailer() that belongs to the sensor data, so
    // comparing with it checks where the trailer lies in the file. WrittenRecordingReadsBack
    // checks its content.
    std::ostringstream out;
    sensors.writeTrailer(out);
    return out.str();
}

int warningCount(const log::ScopedObserver& observer)
{
    int n = 0;
    for (const auto& m : observer.messages()) {
        // Other levels are left out: a successful open logs a message at INFO, which must not
        // count as a warning.
        n += m.level == Level::WARNING ? 1 : 0;
    }
    return n;
}

TEST(DatxFileParserTest, WrittenFileHasBlockBytesTailAndTrailer)
{
    struct {
        const char* what;
        int deviceCode;
        std::size_t sectionLength;
        bool tail;
    } const cases[] = {
        {"accelerometer", 18, 500, true},
        {"ROQ3S, no tail", 41, 64, false},
        {"empty section, no tail", 18, 0, false},
        {"KIV8", 8, 256, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DatxHeader header = fullHeader();
        header.deviceCode = c.deviceCode;
        DatxFileParser writer;
        fillRecording(writer, header, c.sectionLength);
        ASSERT_TRUE(writer.writeDatxFile(dir.folder(), "rec"));

        // The pieces are joined in file order. Comparing the whole content also catches stray or
        // missing bytes between them, which a check of each piece would miss.
        const std::string expected = asText(encoded(header)) + asText(sectionBytes(c.sectionLength)) +
                                     (c.tail ? "tail" : "") + trailerOf(writer.getSensorData());
        EXPECT_EQ(readFile(dir.path() / "rec.datx"), expected);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "no temporary file is left";
    }
}

// The device layer checks a downloaded file against the size the writer gives beforehand.
TEST(DatxFileParserTest, EncodedSizeIsWhatTheWriterWrites)
{
    struct {
        const char* what;
        int deviceCode;
        std::size_t sectionLength;
        // A plain function pointer is enough here because none of the lambdas captures anything.
        // Each one changes the trailer columns after fillRecording() has filled all of them with
        // three records.
        void (*shapeTrailer)(DatxSensorData&);
    } const cases[] = {
        {"all columns", 18, 500, [](DatxSensorData&) {}},
        {"no tail", 41, 64, [](DatxSensorData&) {}},
        {"empty section", 18, 0, [](DatxSensorData&) {}},
        {"basic records", 16, 256,
         [](DatxSensorData& s) {
             s.magnetometer.clear();
             s.temperatureValue.clear();
         }},
        {"temperature only", 16, 256, [](DatxSensorData& s) { s.barometerInteger.pop_back(); }},
        {"fewer battery values than records", 15, 256, [](DatxSensorData& s) { s.batteryValue.pop_back(); }},
        {"no records", 15, 256, [](DatxSensorData& s) { s.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DatxHeader header = fullHeader();
        header.deviceCode = c.deviceCode;
        DatxFileParser writer;
        fillRecording(writer, header, c.sectionLength);
        c.shapeTrailer(writer.getSensorData());
        // The size is asked for before the write, as a caller would do it, so it cannot depend on
        // anything the write leaves behind.
        const std::uint64_t size = writer.encodedSize();
        TempDir dir;
        ASSERT_TRUE(writer.writeDatxFile(dir.folder(), "rec"));
        EXPECT_EQ(std::filesystem::file_size(dir.path() / "rec.datx"), size);
    }
}

TEST(DatxFileParserTest, WrittenRecordingReadsBack)
{
    TempDir dir;
    const DatxHeader header = fullHeader();
    DatxFileParser writer;
    fillRecording(writer, header, 500);
    ASSERT_TRUE(writer.writeDatxFile(dir.folder(), "rec"));
    const auto fileLength = std::filesystem::file_size(dir.path() / "rec.datx");

    DatxFileParser reader;
    reader.parseFile(dir.folder(), "rec", ".datx");
    ASSERT_EQ(reader.getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(reader.getStatusString(), "processing ok");
    EXPECT_EQ(reader.getFileLength(), fileLength);
    // The parser fills in the file length while reading, so it is the one field that must be set
    // before the headers can be compared. Here it is 1024 + 500 + 4 + 3 * 18 = 1582.
    DatxHeader expected = header;
    expected.fileLength = static_cast<double>(fileLength);
    EXPECT_EQ(reader.getHeader(), expected);
    EXPECT_EQ(reader.getDataSection().kind, DATX_SECTION_ACCELEROMETER);
    const auto& raw = reader.getDataSection().rawData;
    // The section read back may hold more than the 500 bytes written, because it can run on past
    // them to the end of the file. For that reason its size has a lower bound and its first 500
    // bytes are compared.
    ASSERT_GE(raw.size(), 500u);
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + 500), sectionBytes(500));

    // The trailer follows the "tail" marker.
    std::ifstream in(dir.path() / "rec.datx", std::ios::binary);
    // Skips the header block, the section and the 4 bytes of "tail", which puts the stream at byte
    // 1528, the first byte of the trailer.
    in.seekg(1024 + 500 + 4);
    DatxSensorData trailer;
    trailer.readTrailer(in, static_cast<std::uint32_t>(fileLength), reader.getHeader());
    const DatxSensorData& written = writer.getSensorData();
    EXPECT_EQ(trailer.ledFlashCounter, written.ledFlashCounter);
    EXPECT_EQ(trailer.blockCount, written.blockCount);
    EXPECT_EQ(trailer.batteryValue, written.batteryValue);
    EXPECT_EQ(trailer.magnetometer, written.magnetometer);
    EXPECT_EQ(trailer.barometer, written.barometer);
    EXPECT_EQ(trailer.temperatureValue, written.temperatureValue);
}

TEST(DatxFileParserTest, WritingReplacesAnEarlierFile)
{
    TempDir dir;
    dir.write("rec.datx", "an older file of the same name");
    DatxFileParser writer;
    fillRecording(writer, fullHeader(), 10);
    ASSERT_TRUE(writer.writeDatxFile(dir.folder(), "rec"));
    // The new block begins with the text "header", which the older content does not, so six bytes
    // are enough to tell the two files apart.
    EXPECT_EQ(readFile(dir.path() / "rec.datx").substr(0, 6), "header");
}

// One row of the status table. `makeFiles` is a std::function because some rows capture the shared
// junk text. `warning` is the start of the expected message, which the file name completes, and
// null means that no warning may appear.
struct StatusCase {
    const char* what;
    std::function<void(const TempDir&)> makeFiles;
    const char* extension;
    int status;
    const char* text;
    const char* warning;
};

std::string validBlock()
{
    return asText(encoded(fullHeader()));
}

std::string legacyBlock()
{
    // A legacy block is the same block without its last byte.
    return validBlock().substr(0, 1023);
}

TEST(DatxFileParserTest, EveryStatusFromFilesOnDisk)
{
    // 2000 bytes pass the length check, but they do not form a header block, so the parser has to
    // turn to the .cfg file.
    const std::string junk(2000, 'x');
    // The lengths probe the limits: 1023 bytes are too short for both kinds of file, while a .datx
    // of exactly 1024 passes the length check and then fails with status 7 for want of data.
    // Status 5 covers both a missing .cfg and one that cannot be used; the warning tells them
    // apart. Status 6 has the same text as 5 but stands for a block whose end marker is damaged.
    const StatusCase cases[] = {
        {"datx", [](const TempDir& d) { d.write("rec.datx", validBlock() + "data"); }, ".datx", 2, "processing ok",
         nullptr},
        {"legacy with block", [](const TempDir& d) { d.write("rec.dat", legacyBlock() + "data"); }, ".dat", 2,
         "processing ok", nullptr},
        {"legacy with cfg",
         [&](const TempDir& d) {
             d.write("rec.dat", junk);
             d.write("rec.cfg", test::configText(test::threeAxisConfig()));
         },
         ".dat", 2, "processing ok", nullptr},
        {"upper-case extension", [](const TempDir& d) { d.write("rec.DATX", validBlock() + "data"); }, ".DATX", 0,
         "not processed", nullptr},
        {"missing file", [](const TempDir&) {}, ".datx", 3, "data file not found", "Couldn't find file: "},
        {"1023 bytes", [](const TempDir& d) { d.write("rec.datx", validBlock().substr(0, 1023)); }, ".datx", 4,
         "data file length invalid", "Invalid file length: "},
        {"legacy 1023 bytes", [](const TempDir& d) { d.write("rec.dat", legacyBlock()); }, ".dat", 4,
         "data file length invalid", "Invalid file length: "},
        {"no header, no cfg", [&](const TempDir& d) { d.write("rec.datx", junk); }, ".datx", 5,
         "invalid data file header", "Couldn't find config file for: "},
        {"legacy, no header, no cfg", [&](const TempDir& d) { d.write("rec.dat", junk); }, ".dat", 5,
         "invalid data file header", "Couldn't find config file for: "},
        {"legacy, cfg not a number",
         [&](const TempDir& d) {
             d.write("rec.dat", junk);
             auto lines = test::threeAxisConfig();
             lines[17] = "June";
             d.write("rec.cfg", test::configText(lines));
         },
         ".dat", 5, "invalid data file header", "Invalid file header: "},
        {"legacy, cfg out of range",
         [&](const TempDir& d) {
             d.write("rec.dat", junk);
             auto lines = test::threeAxisConfig();
             // Twelve digits do not fit in a 32-bit integer, so this fails on range, whereas
             // "June" above fails because it is not a number at all.
             lines[33] = "123456789012";
             d.write("rec.cfg", test::configText(lines));
         },
         ".dat", 5, "invalid data file header", "Invalid file header: "},
        {"end marker missing",
         [](const TempDir& d) {
             std::string block = validBlock();
             block[1013] = 'X';
             d.write("rec.datx", block + "data");
         },
         ".datx", 6, "invalid data file header", "Invalid file header: "},
        {"header without data", [](const TempDir& d) { d.write("rec.datx", validBlock()); }, ".datx", 7,
         "invalid data section", "Invalid data section in file: "},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.makeFiles(dir);
        // The observer has to exist before parseFile() runs, since it supplies the messages
        // checked below.
        log::ScopedObserver observer;
        DatxFileParser parser;
        // A bad number in a .cfg must end as a status and a warning. An exception that escaped
        // here would reach the caller instead.
        ASSERT_NO_THROW(parser.parseFile(dir.folder(), "rec", c.extension));
        EXPECT_EQ(parser.getStatus(), c.status);
        EXPECT_EQ(parser.getStatusString(), c.text);
        EXPECT_EQ(parser.getFileName(), dir.folder() + "rec" + c.extension);
        if (c.warning == nullptr) {
            EXPECT_EQ(warningCount(observer), 0);
            // The checks below are for failures: a parse that worked has a filled header and
            // section, so they would not hold for it.
            continue;
        }
        EXPECT_EQ(warningCount(observer), 1);
        EXPECT_TRUE(observer.contains(Level::WARNING, std::string(c.warning) + parser.getFileName()))
            << testing::PrintToString(observer.texts());
        EXPECT_EQ(parser.getHeader(), DatxHeader()) << "a failed parse leaves the parser reset";
        EXPECT_TRUE(parser.getDataSection().rawData.empty());
    }
}

TEST(DatxFileParserTest, FileTooLongForThirtyTwoBitOffsetsHasAnInvalidLength)
{
    TempDir dir;
    const auto file = dir.write("rec.datx", validBlock() + "data");
    std::error_code ec;
    // Cut to 32 bits, this length would be 1024, which is long enough to pass the length check.
    // The status therefore shows that the full 64-bit length was looked at.
    std::filesystem::resize_file(file, (std::uintmax_t{1} << 32) + 1024, ec);  // sparse where supported
    if (ec) {
        // A file system without sparse files may have no room for 4 GiB. That says nothing about
        // the parser, so the test is skipped.
        GTEST_SKIP() << "no room for a sparse 4 GiB file: " << ec.message();
    }
    DatxFileParser parser;
    parser.parseFile(dir.folder(), "rec", ".datx");
    EXPECT_EQ(parser.getStatus(), DATX_STATUS_LENGTH_INVALID);
}

TEST(DatxFileParserTest, OnlyOpeningIsLoggedAtInfo)
{
    TempDir dir;
    dir.write("rec.datx", validBlock() + "data");
    log::ScopedObserver observer;
    DatxFileParser parser;
    parser.parseFile(dir.folder(), "rec", ".datx");
    const auto messages = observer.messages();
    // Exactly one message is allowed, so this also fails if a successful parse logs anything
    // further at a level the observer records.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, Level::INFO);
    EXPECT_EQ(messages[0].text, "Opened file: " + dir.folder() + "rec.datx");
}

TEST(DatxFileParserTest, OtherStatusCodesAreUnknown)
{
    // The values lie on both sides of the statuses 2 to 7 that the table above reaches, and 1 is
    // the gap between them and 0, "not processed".
    EXPECT_STREQ(datxFileStatusText(1), "Unknown");
    EXPECT_STREQ(datxFileStatusText(8), "Unknown");
    EXPECT_STREQ(datxFileStatusText(-1), "Unknown");
}

TEST(DatxFileParserTest, LegacyDataStartsAfterTheBlockOrTheCfgLayout)
{
    struct {
        const char* what;
        std::string data;
        std::map<int, std::string> config;
        std::size_t sectionLength;
        int layout;
    } const cases[] = {
        {"legacy block", legacyBlock() + std::string(100, 'd'), {}, 100, 3},
        {"cfg, three axes", std::string(1500, 'd'), test::threeAxisConfig(), 1500 - 1023, 3},
        {"cfg, single axis", std::string(1500, 'd'), {{33, "8"}, {13, "1"}}, 1500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("rec.dat", c.data);
        // No .cfg is written for the first case, so its header can come from the block alone.
        if (!c.config.empty()) {
            dir.write("rec.cfg", test::configText(c.config));
        }
        DatxFileParser parser;
        parser.parseFile(dir.folder(), "rec", ".dat");
        ASSERT_EQ(parser.getStatus(), DATX_STATUS_OK);
        EXPECT_EQ(parser.getHeader().dataLayout, c.layout);
        EXPECT_EQ(parser.getDataSection().rawData.size(), c.sectionLength);
        EXPECT_EQ(parser.getHeader().fileLength, static_cast<double>(c.data.size()));
    }
}

TEST(DatxFileParserTest, LegacyYearRuleAppliesToDatFilesOnly)
{
    std::string block = validBlock();
    // Both files get the same two year bytes, so the extension decides the outcome: a stop year of
    // 31 reads as 2031 from the .datx and as 2011 from the .dat.
    block[header_block::kStartTime + header_block::kYear] = 0;
    block[header_block::kStopTime + header_block::kYear] = 31;
    TempDir dir;
    dir.write("rec.datx", block + "data");
    dir.write("rec.dat", block.substr(0, 1023) + "data");

    DatxFileParser datx;
    datx.parseFile(dir.folder(), "rec", ".datx");
    ASSERT_EQ(datx.getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(datx.getHeader().stopDateTime.year, 2031);

    DatxFileParser dat;
    dat.parseFile(dir.folder(), "rec", ".dat");
    ASSERT_EQ(dat.getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(dat.getHeader().stopDateTime.year, 2011);
}

TEST(DatxFileParserTest, DatxIsParsedOnceLegacyFilesEveryTime)
{
    TempDir dir;
    dir.write("rec.datx", validBlock() + "data");
    dir.write("rec.dat", legacyBlock() + "data");
    DatxFileParser datx;
    DatxFileParser dat;
    datx.parseFile(dir.folder(), "rec", ".datx");
    dat.parseFile(dir.folder(), "rec", ".dat");
    ASSERT_EQ(datx.getStatus(), DATX_STATUS_OK);
    ASSERT_EQ(dat.getStatus(), DATX_STATUS_OK);

    // Five bytes are too short for either kind of file. The .datx parser keeps its earlier good
    // status because it does not parse again, while the .dat parser reads the file anew and
    // reports the bad length.
    dir.write("rec.datx", "short");
    dir.write("rec.dat", "short");
    datx.parseFile(dir.folder(), "rec", ".datx");
    dat.parseFile(dir.folder(), "rec", ".dat");
    EXPECT_EQ(datx.getStatus(), DATX_STATUS_OK);
    EXPECT_EQ(dat.getStatus(), DATX_STATUS_LENGTH_INVALID);
}

TEST(DatxFileParserTest, AxivityHeaderFailures)
{
    std::string cwa(2048, '\0');
    cwa[0] = 'M';
    cwa[1] = 'D';
    // The length 1020 is 0x03FC, stored low byte first as FC 03.
    cwa[2] = static_cast<char>(1020 & 0xFF);
    cwa[3] = static_cast<char>(1020 >> 8);
    cwa[4] = 0x42;  // no known format
    // Differs from the first file in its second signature byte alone. With "MD" the file is taken
    // for Axivity data and fails later, with status 7; without it the header itself is refused,
    // with status 5.
    std::string unsigned_ = cwa;
    unsigned_[1] = 'X';
    struct {
        std::string content;
        int status;
    } const cases[] = {{cwa, 7}, {unsigned_, 5}};
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("ax.cwa", c.content);
        DatxFileParser parser;
        parser.parseFile(dir.folder(), "ax", ".cwa");
        EXPECT_EQ(parser.getStatus(), c.status);
    }
}

TEST(DatxFileParserTest, FactoryPicksTheSectionByDeviceCode)
{
    // The last three codes, 0, -1 and 100, belong to no special section and show that the
    // accelerometer section is the fallback, for negative codes too.
    const std::pair<int, int> table[] = {{2, DATX_SECTION_ROQ2},          {41, DATX_SECTION_ROQ3S},
                                         {81, DATX_SECTION_ROQ8},         {6, DATX_SECTION_KIV8},
                                         {8, DATX_SECTION_KIV8},          {82, DATX_SECTION_KINETOR_MICRO},
                                         {18, DATX_SECTION_ACCELEROMETER}, {0, DATX_SECTION_ACCELEROMETER},
                                         {-1, DATX_SECTION_ACCELEROMETER}, {100, DATX_SECTION_ACCELEROMETER}};
    for (const auto& [code, kind] : table) {
        const auto section = createDataSection(code);
        EXPECT_EQ(section->kind, kind) << code;
        EXPECT_TRUE(section->rawData.empty());
        EXPECT_DOUBLE_EQ(section->getProgress(), 0.0);
    }
}

// --- writes that fail ---

void expectNoFinalFile(const TempDir& dir, const std::string& name)
{
    EXPECT_FALSE(std::filesystem::exists(dir.path() / (name + ".datx")));
    // Looks for the name anywhere in each entry, so a leftover with something added before or
    // after "rec.datx" is found as well.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(name + ".datx"), std::string::npos)
            << "left behind: " << entry.path();
    }
}

// The digest a write gives is taken from the bytes as they go to the file: the file it left is
// exactly those bytes, whether the section fits the writer's buffer or goes past it in one piece.
TEST(DatxFileParserTest, AWriteGivesTheLengthAndSha256OfTheBytesItWrote)
{
    struct Case {
        const char* name;
        std::size_t sectionLength;
    };
    const Case cases[] = {{"no section", 0}, {"a short section", 100}, {"a section past the buffer", 200'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DatxFileParser writer;
        fillRecording(writer, fullHeader(), c.sectionLength);
        ASSERT_TRUE(writer.writeDatxFile(dir.folder(), "rec"));
        const std::string file = readFile(dir.path() / "rec.datx");
        std::array<std::uint8_t, ContentDigest::kSha256Bytes> expected{};
        // The digest is computed here from the file on disk, separately from the writer, so the
        // two agree only if the writer hashed exactly the bytes that reached the file.
        ASSERT_EQ(EVP_Digest(file.data(), file.size(), expected.data(), nullptr, EVP_sha256(), nullptr), 1);
        // This refers to the parser's own member, so its values have to be compared before the
        // next write changes them.
        const std::optional<ContentDigest>& written = writer.getWrittenDigest();
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->size, file.size());
        EXPECT_EQ(written->size, writer.encodedSize());
        EXPECT_EQ(written->sha256, expected);

        // A later write that fails leaves no digest to be taken for the earlier file's.
        EXPECT_FALSE(writer.writeDatxFile(dir.folder() + "missing/", "rec"));
        EXPECT_FALSE(writer.getWrittenDigest().has_value());
    }
}

TEST(DatxFileParserTest, WriteIntoAFolderThatCannotBeWrittenFails)
{
    TempDir dir;
    dir.write("plainfile", "not a folder");
    // One folder does not exist, and the other path uses an ordinary file as a folder. Opening a
    // file for writing fails in both.
    const std::string folders[] = {dir.folder() + "missing/", dir.folder() + "plainfile/"};
    for (const std::string& folder : folders) {
        log::ScopedObserver observer;
        DatxFileParser writer;
        fillRecording(writer, fullHeader(), 100);
        EXPECT_FALSE(writer.writeDatxFile(folder, "rec")) << folder;
        EXPECT_TRUE(observer.contains(Level::WARNING, "Couldn't open file for writing"));
        EXPECT_FALSE(std::filesystem::exists(folder + "rec.datx"));
    }
}

TEST(DatxFileParserTest, WriteIntoAReadOnlyFolderFails)
{
    // Root may write to a folder whatever its permission bits say, so the write would succeed and
    // the test would fail for no good reason.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    TempDir dir;
    // The write bit is taken away, but read and execute stay: expectNoFinalFile() needs them to
    // list the folder and look up names in it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    DatxFileParser writer;
    fillRecording(writer, fullHeader(), 100);
    EXPECT_FALSE(writer.writeDatxFile(dir.folder(), "rec"));
    expectNoFinalFile(dir, "rec");
}

// Runs a write in a child process whose files may grow to `limit` bytes only, as on a
// full disk. Returns the child's result: 1 written, 0 refused, anything else a crash.
int writeWithFileSizeLimit(const TempDir& dir, rlim_t limit, std::size_t sectionLength)
{
    // The limit applies to a whole process, and an ordinary process cannot raise a hard limit
    // again once it is lowered. In a child it ends with the child and leaves the other tests
    // alone.
    const pid_t child = ::fork();
    if (child == 0) {
        // Going past the limit raises SIGXFSZ, which kills the process by default. With the signal
        // ignored, the write call fails with an error instead, and the writer has to handle that.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The result goes out through _exit(), which skips the exit handlers and buffered output
        // the child inherited from the test program.
        DatxFileParser writer;
        fillRecording(writer, fullHeader(), sectionLength);
        ::_exit(writer.writeDatxFile(dir.folder(), "rec") ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code; -1 keeps that apart from both 0 and 1, so a
    // crash is not taken for a refused write.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DatxFileParserTest, WriteOntoAFullFileSystemFailsAndLeavesNothing)
{
    struct {
        const char* what;
        // In the second case the block, 2942 section bytes and "tail" come to 3970, which leaves
        // 30 of the 4000 bytes for a trailer of 54. The write thus fails inside the second trailer
        // record, when all the section data is already out.
        std::size_t sectionLength;
    } const cases[] = {{"header block fits, data does not", 64 * 1024}, {"only the trailer is cut", 4000 - 1024 - 4 - 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        EXPECT_EQ(writeWithFileSizeLimit(dir, 4000, c.sectionLength), 0);
        expectNoFinalFile(dir, "rec");
    }
}

TEST(DatxFileParserTest, FailedWriteKeepsTheEarlierFile)
{
    TempDir dir;
    dir.write("rec.datx", "the earlier recording");
    EXPECT_EQ(writeWithFileSizeLimit(dir, 4000, 64 * 1024), 0);
    EXPECT_EQ(readFile(dir.path() / "rec.datx"), "the earlier recording");
    // The single entry is the earlier file, so the failed attempt has left nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DatxFileParserTest, WriteThatFitsTheLimitSucceeds)
{
    TempDir dir;
    // The file needs 1024 + 1000 + 4 + 54 = 2082 bytes, well below the limit. This shows that the
    // refusals above come from the limit and not from running in a child process.
    EXPECT_EQ(writeWithFileSizeLimit(dir, 64 * 1024, 1000), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "rec.datx"));
}

TEST(DatxFileParserTest, WriteOverAFolderOfTheSameNameFails)
{
    TempDir dir;
    // A file cannot take the place of a folder, so the write fails although the surrounding folder
    // can be written to. The warning therefore differs from the one for a file that could not be
    // opened.
    std::filesystem::create_directory(dir.path() / "rec.datx");
    DatxFileParser writer;
    fillRecording(writer, fullHeader(), 100);
    log::ScopedObserver observer;
    EXPECT_FALSE(writer.writeDatxFile(dir.folder(), "rec"));
    EXPECT_TRUE(observer.contains(Level::WARNING, "Couldn't write file: " + dir.folder() + "rec.datx"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "rec.datx"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace kiv
