/*
 * Checks how DatxHeader turns a 1024-byte header block into fields and back again. Many tests
 * encode the fullHeader() fixture, overwrite single bytes at header_block offsets and pass the
 * result to decodeBlock(), so the decoder also meets values that a plain round trip would not give
 * it. The second argument of decodeBlock() selects the legacy form, and its result is 2 for an
 * accepted block, 5 for a bad start and 6 for a bad end. Three setup history tests go round the
 * block: they fill setupHistoryBlock themselves and then call decodeSetupHistory().
 */
#include "core/parse/DatxHeader.h"
#include "core/parse/HeaderBlockLayout.h"
#include "tests/core/parse/HeaderFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiv {
namespace {

namespace hb = header_block;
using test::encoded;
using test::fullHeader;

TEST(DatxHeaderBlockTest, EncodedHeaderDecodesToTheSameRecord)
{
    const DatxHeader original = fullHeader();
    DatxHeader decoded;
    ASSERT_EQ(decoded.decodeBlock(encoded(original), false), 2);
    EXPECT_EQ(decoded, original);
    // The 256-byte history area holds six 32-byte entries after its first 64 bytes. Decoding sorts
    // them by index, so unused entries with index 0 come first and the used one is at the back.
    ASSERT_EQ(decoded.setupHistory.size(), 6u);
    const SetupHistoryEntry& used = decoded.setupHistory.back();
    EXPECT_EQ(used.valid, 1);
    EXPECT_EQ(used.index, 2);
    EXPECT_EQ(used.scaledValue, 60);
    EXPECT_EQ(used.entryByte9, 9);
}

TEST(DatxHeaderBlockTest, BlockLayoutOfKnownFields)
{
    // Fixed offsets are spelled out here because a round trip alone would still pass if encoder
    // and decoder moved a field together.
    const std::vector<std::uint8_t> b = encoded(fullHeader());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "header");
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 6, b.begin() + 10)), std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_EQ(std::string(b.begin() + 1012, b.begin() + 1022), "header end");
    EXPECT_EQ(b[1022], 0);
    EXPECT_EQ(b[1023], 0);
    EXPECT_EQ(b[hb::kSerialGroup1], 1);
    EXPECT_EQ(b[hb::kSerialGroup4], 4);
    // The firmware version is split into two bytes: 950 is stored as 182 in the low byte and 3 in
    // the high byte, since 3 * 256 + 182 = 950.
    EXPECT_EQ(b[hb::kFirmwareLow] + 256 * b[hb::kFirmwareHigh], 950);
    EXPECT_EQ(b[hb::kRange], 0x81);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 256, b.begin() + 262)),
              (std::vector<std::uint8_t>{9, 5, 1, 7, 3, 21}));
    EXPECT_EQ((std::vector<std::uint8_t>{b[276], b[277], b[309]}), (std::vector<std::uint8_t>{3, 2, 1}));
    EXPECT_EQ(b[hb::kSingleAxisFlag], 0);
    EXPECT_EQ(b[hb::kAuxWord], 0);
}

// One way to damage a block, with the result expected from the full 1024-byte block and from the
// same block cut to the legacy length.
struct MarkerCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    int result1024;
    int result1023;
};

TEST(DatxHeaderBlockTest, MarkersDecideTheResult)
{
    // The start marker is judged before the end marker, so a block with both broken gives 5 and
    // not 6. The last byte may be 0 or 0xFF, but a blank there is refused. The legacy form has no
    // such byte, which is why the blank row expects 6 and then 2.
    const MarkerCase cases[] = {
        {"intact", [](auto&) {}, 2, 2},
        {"fill byte 9 zero", [](auto& b) { b[9] = 0; }, 5, 5},
        {"marker misspelt", [](auto& b) { b[5] = 'x'; }, 5, 5},
        {"marker cut short", [](auto& b) { b[3] = 0; }, 5, 5},
        {"end marker misspelt", [](auto& b) { b[1015] = 'x'; }, 6, 6},
        {"byte 1022 set", [](auto& b) { b[1022] = 1; }, 6, 6},
        {"byte 1023 blank", [](auto& b) { b[1023] = 0x20; }, 6, 2},
        {"byte 1023 fill", [](auto& b) { b[1023] = 0xFF; }, 2, 2},
        {"both markers broken", [](auto& b) { b[0] = 0; b[1012] = 0; }, 5, 5},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a newly encoded block, because the damage is done in place and the block
        // is shortened further down.
        std::vector<std::uint8_t> block = encoded(fullHeader());
        c.damage(block);
        DatxHeader h;
        EXPECT_EQ(h.decodeBlock(block, false), c.result1024);
        if (c.result1024 != 2) {
            EXPECT_EQ(h, DatxHeader()) << "a rejected block leaves the header reset";
        }
        // Cutting after the damage drops the last byte, so a change to byte 1023 no longer counts,
        // while one to byte 1022 still does.
        block.resize(DatxHeader::kLegacyBlockLength);
        EXPECT_EQ(h.decodeBlock(block, true), c.result1023);
    }
}

TEST(DatxHeaderBlockTest, ShortBlockIsRejected)
{
    DatxHeader h;
    // A block that is too short gets the same result as one with a broken start marker.
    EXPECT_EQ(h.decodeBlock(std::vector<std::uint8_t>(100, 0), false), 5);
}

// The identity and range bytes put into a block, and the range code and resolution they must give.
struct RangeCase {
    int deviceType;
    int deviceCode;
    std::uint8_t rangeByte;
    int rangeCode;
    int bits;
};

TEST(DatxHeaderBlockTest, RangeByteAndResolution)
{
    // The low part of the byte is the range code and 0x80 can raise the resolution: for 9/18, 0x81
    // gives code 1 and 10 bits, while 0x03 gives 8 bits. The device matters too: 3/3 stays at 8
    // bits with 0x81, and 3/13 and 0/14 have 10 bits without the top bit. A low part of 3 is no
    // known range and reads as -1, yet the resolution is still set.
    const RangeCase cases[] = {
        {9, 18, 0x81, 1, 10}, {3, 3, 0x81, 1, 8},  {4, 16, 0x82, 2, 10}, {7, 15, 0x80, 0, 10},
        {9, 18, 0x03, -1, 8}, {9, 18, 0x83, -1, 10}, {3, 13, 0x00, 0, 10}, {0, 14, 0x01, 1, 10},
    };
    for (const RangeCase& c : cases) {
        std::vector<std::uint8_t> block = encoded(fullHeader());
        block[hb::kDeviceType] = static_cast<std::uint8_t>(c.deviceType);
        block[hb::kDeviceCode] = static_cast<std::uint8_t>(c.deviceCode);
        block[hb::kRange] = c.rangeByte;
        DatxHeader h;
        ASSERT_EQ(h.decodeBlock(block, false), 2);
        EXPECT_EQ(h.rangeCode, c.rangeCode) << c.deviceType << "/" << int(c.rangeByte);
        EXPECT_EQ(h.bitResolution, c.bits) << c.deviceType << "/" << int(c.rangeByte);
    }
}

TEST(DatxHeaderBlockTest, UnknownCodesEncodeAsFillAndDecodeAsUnknown)
{
    // The three unknown codes do not survive a round trip alike. The range is written as 0 and
    // comes back as the real code 0, the stop reason is written as 0xFF and comes back as 255, and
    // only the start mode returns as -1.
    DatxHeader h = fullHeader();
    h.rangeCode = -1;
    h.stopReason = -1;
    h.startMode = -1;
    h.deviceCode = 16;
    const std::vector<std::uint8_t> block = encoded(h);
    EXPECT_EQ(block[hb::kRange], 0);
    EXPECT_EQ(block[hb::kStopReason], 0xFF);
    EXPECT_EQ(block[hb::kStartMode], 0xFF);
    DatxHeader d;
    ASSERT_EQ(d.decodeBlock(block, false), 2);
    EXPECT_EQ(d.rangeCode, 0);
    EXPECT_EQ(d.bitResolution, 8);
    EXPECT_EQ(d.stopReason, 255);
    EXPECT_EQ(d.getStopReasonString(), "Bad stop");
    EXPECT_EQ(d.startMode, -1);
}

TEST(DatxHeaderBlockTest, IdentityBytesOutsideTheirListsAreUnknown)
{
    // An unlisted pair sets both type and code to -1 but the block is still accepted. Pair 0/0 is
    // a listed identity and not a missing one; it is the row that expects layout 1.
    struct {
        std::uint8_t type;
        std::uint8_t code;
        int expectedType;
        int expectedCode;
        int layout;
    } const cases[] = {
        {1, 5, -1, -1, 3}, {2, 1, -1, -1, 3}, {0, 0, 0, 0, 1}, {9, 82, 9, 82, 3}, {100, 100, -1, -1, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> block = encoded(fullHeader());
        block[hb::kDeviceType] = c.type;
        block[hb::kDeviceCode] = c.code;
        DatxHeader h;
        ASSERT_EQ(h.decodeBlock(block, false), 2);
        EXPECT_EQ(h.deviceType, c.expectedType);
        EXPECT_EQ(h.deviceCode, c.expectedCode);
        EXPECT_EQ(h.dataLayout, c.layout);
    }
}

TEST(DatxHeaderBlockTest, SampleRateFallbacks)
{
    // For type 4 the bytes 10 and 80 are kept, while 0 and 81 fall back to 20. For type 9 the
    // firmware decides: byte 10 is kept at 959 but reads as 20 from 960.
    struct {
        int deviceType;
        int firmware;
        std::uint8_t rateByte;
        int rate;
    } const cases[] = {
        {4, 600, 0, 20}, {4, 600, 81, 20}, {4, 600, 80, 80}, {4, 600, 10, 10}, {9, 960, 10, 20}, {9, 959, 10, 10},
    };
    for (const auto& c : cases) {
        DatxHeader source = fullHeader();
        source.deviceType = c.deviceType;
        source.firmwareVersion = c.firmware;
        std::vector<std::uint8_t> block = encoded(source);
        // The rate is patched after encoding so that the decoder sees exactly this byte, whatever
        // rate the fixture holds.
        block[hb::kSampleRate] = c.rateByte;
        DatxHeader h;
        ASSERT_EQ(h.decodeBlock(block, false), 2);
        EXPECT_EQ(h.sampleRate, c.rate) << c.deviceType << "/" << c.firmware << "/" << int(c.rateByte);
    }
}

// A year byte written into the time record that starts at offset field, and the year it must
// decode to.
struct YearCase {
    std::size_t field;
    std::uint8_t yearByte;
    bool legacy;
    int year;
};

TEST(DatxHeaderBlockTest, YearBytesOfDatxFilesReadAsWrittenAndLegacyFilesPivotAt1980)
{
    // Without the legacy flag the year is 2000 plus the byte, so 251 gives 2251. With it, large
    // bytes count from 1980 and the limit depends on the field: a start byte of 10 is 2010 but 11
    // is 1991, while stop and download bytes go up to 30 for 2030 and 31 is 2011.
    const YearCase cases[] = {
        {hb::kStartTime, 21, false, 2021},    {hb::kStartTime, 31, false, 2031},
        {hb::kStartTime, 251, false, 2251},   {hb::kStartTime, 10, true, 2010},
        {hb::kStartTime, 11, true, 1991},     {hb::kStartTime, 15, true, 1995},
        {hb::kStopTime, 30, false, 2030},     {hb::kStopTime, 31, false, 2031},
        {hb::kStopTime, 99, false, 2099},     {hb::kStopTime, 30, true, 2030},
        {hb::kStopTime, 31, true, 2011},      {hb::kDownloadTime, 30, false, 2030},
        {hb::kDownloadTime, 31, false, 2031}, {hb::kDownloadTime, 30, true, 2030},
        {hb::kDownloadTime, 31, true, 2011},
    };
    for (const YearCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " byte " << int(c.yearByte) << (c.legacy ? " legacy" : ""));
        std::vector<std::uint8_t> block = encoded(fullHeader());
        // A start in 2000, so that every stop year of the table lies after it.
        block[hb::kStartTime + hb::kYear] = 0;
        // This has to follow the write of the start year: when the start itself is under test both
        // lines hit the same byte, and the value from the table must win.
        block[c.field + hb::kYear] = c.yearByte;
        DatxHeader h;
        ASSERT_EQ(h.decodeBlock(block, c.legacy), 2);
        const DateTime& t = c.field == hb::kStartTime  ? h.startDateTime
                            : c.field == hb::kStopTime ? h.stopDateTime
                                                       : h.downloadDateTime;
        EXPECT_EQ(t.year, c.year);
    }
}

TEST(DatxHeaderBlockTest, RecordingsFrom2031OnReadBackUnchanged)
{
    // 2255 is the last year that fits, as the byte holds the year less 2000 and 2255 needs 255.
    for (const int year : {2030, 2031, 2040, 2255}) {
        DatxHeader h = fullHeader();
        h.startDateTime = DateTime(year, 6, 1, 12, 0, 0);
        h.stopDateTime = DateTime(year, 6, 8, 12, 0, 0);
        h.downloadDateTime = DateTime(year, 6, 9, 8, 0, 0);
        h.updateSampleCount();
        DatxHeader d;
        ASSERT_EQ(d.decodeBlock(encoded(h), false), 2);
        EXPECT_EQ(d.startDateTime, h.startDateTime) << year;
        EXPECT_EQ(d.stopDateTime, h.stopDateTime) << year;
        EXPECT_EQ(d.downloadDateTime, h.downloadDateTime) << year;
        // A stop that merely matched could also have been worked out from the flash count; the
        // flag shows it was read from its own bytes.
        EXPECT_FALSE(d.stopTimeDerived) << year;
    }
}

TEST(DatxHeaderBlockTest, LegacyStartYearEncodesAsWrittenAndReadsBackInNewerFilesAsItsByte)
{
    std::vector<std::uint8_t> block = encoded(fullHeader());
    // Legacy byte 15 means 1980 + 15 = 1995. Encoding stores 1995 - 2000 = -5 in one byte, which
    // wraps to 251, and a reader without the legacy flag takes that as 2251. The century is
    // therefore lost once a legacy header is written in the newer form.
    block[hb::kStartTime + hb::kYear] = 15;
    block.resize(DatxHeader::kLegacyBlockLength);
    DatxHeader legacy;
    ASSERT_EQ(legacy.decodeBlock(block, true), 2);
    ASSERT_EQ(legacy.startDateTime.year, 1995);
    const std::vector<std::uint8_t> again = encoded(legacy);
    EXPECT_EQ(again[hb::kStartTime + hb::kYear], 251);
    DatxHeader reread;
    ASSERT_EQ(reread.decodeBlock(again, false), 2);
    EXPECT_EQ(reread.startDateTime.year, 2251);
}

// One byte that spoils a start or stop time, and whether the start is still known and the stop has
// to be derived.
struct TimeCase {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    bool startKnown;
    bool stopDerived;
};

TEST(DatxHeaderBlockTest, UnusableTimesLeaveStartUnknownOrDeriveTheStop)
{
    // A bad start becomes the default DateTime and the stop is not derived from it. A bad stop is
    // replaced by start plus recorded length. The last row is a real date, 2 February 2020, but
    // lies before the start of 1 February 2021 and so counts as unusable too.
    const TimeCase cases[] = {
        {"start minute 60", hb::kStartTime + hb::kMinute, 60, false, false},
        {"start hour 24", hb::kStartTime + hb::kHour, 24, false, false},
        {"start 30 February", hb::kStartTime + hb::kDay, 30, false, false},
        {"start month 0", hb::kStartTime + hb::kMonth, 0, false, false},
        {"stop second 60", hb::kStopTime + hb::kSecond, 60, true, true},
        {"stop 30 February", hb::kStopTime + hb::kDay, 30, true, true},
        {"stop day 0", hb::kStopTime + hb::kDay, 0, true, true},
        {"stop before start", hb::kStopTime + hb::kYear, 20, true, true},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        DatxHeader source = fullHeader();
        source.startDateTime = DateTime(2021, 2, 1, 10, 0, 0);
        source.stopDateTime = DateTime(2021, 2, 2, 10, 0, 0);
        source.ledFlashCount = 100;
        source.sampleRate = 20;
        std::vector<std::uint8_t> block = encoded(source);
        block[c.at] = c.value;
        DatxHeader h;
        // Impossible dates must be absorbed by the decoder: the block is still accepted and no
        // exception may reach the caller.
        ASSERT_NO_THROW(ASSERT_EQ(h.decodeBlock(block, false), 2));
        EXPECT_EQ(h.startDateTime, c.startKnown ? source.startDateTime : DateTime());
        EXPECT_EQ(h.stopTimeDerived, c.stopDerived);
        if (c.stopDerived) {
            DateTime expected = h.startDateTime;
            expected.addSeconds(320);  // 100 flashes of 64 samples at 20 Hz
            EXPECT_EQ(h.stopDateTime, expected);
        }
    }
}

TEST(DatxHeaderBlockTest, StopIsDerivedEvenFromAnInvalidFlashCount)
{
    DatxHeader source = fullHeader();
    std::vector<std::uint8_t> block = encoded(source);
    block[hb::kStopTime + hb::kMonth] = 13;
    // The count is stored low byte first, so FF 00 00 is 255. It is flagged as invalid but still
    // used to derive the stop.
    block[hb::kLedFlashCount] = 0xFF;
    block[hb::kLedFlashCount + 1] = 0x00;
    block[hb::kLedFlashCount + 2] = 0x00;
    DatxHeader h;
    ASSERT_EQ(h.decodeBlock(block, false), 2);
    EXPECT_FALSE(h.ledFlashCountValid);
    EXPECT_TRUE(h.stopTimeDerived);
    DateTime expected = source.startDateTime;
    expected.addSeconds(816);  // 255 flashes of 64 samples at 20 Hz
    EXPECT_EQ(h.stopDateTime, expected);
}

TEST(DatxHeaderBlockTest, TextsAreCutToTheirFields)
{
    DatxHeader h = fullHeader();
    // Each text is longer than its field: the fields hold 8, 16, 40 and 17 characters, and the
    // rest is dropped without an error.
    h.fileCode = "123456789";
    h.versionText = "v8.11.5.93-with-a-long-suffix";
    h.auxText3 = std::string(45, 'x');
    h.auxText1 = std::string(20, 'p');
    DatxHeader d;
    ASSERT_EQ(d.decodeBlock(encoded(h), false), 2);
    EXPECT_EQ(d.fileCode, "12345678");
    EXPECT_EQ(d.versionText, "v8.11.5.93-with-");
    EXPECT_EQ(d.auxText3, std::string(40, 'x'));
    EXPECT_EQ(d.auxText1, std::string(17, 'p'));
}

// Builds a history area with one entry. Entries are 32 bytes long from offset 64, so slot must be
// 0 to 5, and an entry must not exceed 32 bytes or it runs into the next slot or past the end.
std::vector<std::uint8_t> historyWithEntry(std::size_t slot, std::vector<std::uint8_t> entry)
{
    std::vector<std::uint8_t> area(256, 0);
    std::copy(entry.begin(), entry.end(), area.begin() + 64 + 32 * static_cast<std::ptrdiff_t>(slot));
    return area;
}

TEST(DatxHeaderBlockTest, SetupHistoryEntries)
{
    DateTime now;
    now.setToNow();
    // Byte 0 of an entry is its index, bytes 1 to 4 the time with the low byte first, and byte 5 a
    // value scaled by 5. Times count seconds with 1 as the start of 2004, so 3 is two seconds
    // later. A time of all zeros or all 0xFF marks the entry as unused.
    struct {
        std::vector<std::uint8_t> entry;
        int valid;
        DateTime time;
    } const cases[] = {
        {{5, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 0, DateTime()},
        {{5, 0, 0, 0, 0, 1}, 0, DateTime()},
        {{5, 1, 0, 0, 0, 1}, 1, DateTime(2004, 1, 1, 0, 0, 0)},
        {{5, 3, 0, 0, 0, 1}, 1, DateTime(2004, 1, 1, 0, 0, 2)},
    };
    for (const auto& c : cases) {
        DatxHeader h;
        h.setupHistoryBlock = historyWithEntry(0, c.entry);
        h.decodeSetupHistory();
        ASSERT_EQ(h.setupHistory.size(), 6u);
        // Sorting moves the entry away from slot 0, so it is looked up by its index. An unused
        // entry loses its index and is not found.
        const auto used = std::find_if(h.setupHistory.begin(), h.setupHistory.end(),
                                       [](const SetupHistoryEntry& e) { return e.index == 5; });
        if (c.valid == 0) {
            EXPECT_EQ(used, h.setupHistory.end());
            EXPECT_EQ(h.setupHistory.front().valid, 0);
            continue;
        }
        ASSERT_NE(used, h.setupHistory.end());
        EXPECT_EQ(used->scaledValue, 5);
        // Times more than six years back are moved forward in steps of 0x0FFFFFFF seconds.
        DateTime expected = c.time;
        // The expected time depends on the clock of the machine. One step is about eight and a
        // half years: 2004 moves to July 2012 and then to January 2021, where a clock in 2026
        // stops, as 2021 + 6 is not below 2026.
        while (expected.year + 6 < now.year) {
            expected.addSeconds(0x0FFFFFFF);
        }
        EXPECT_EQ(used->setupTime, expected);
    }
}

TEST(DatxHeaderBlockTest, SetupHistoryIsSortedByIndex)
{
    DatxHeader h;
    h.setupHistoryBlock.assign(256, 0);
    const std::uint8_t indexes[] = {4, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        h.setupHistoryBlock[64 + 32 * i] = indexes[i];
        // A time other than 0 makes the entry count as used; otherwise its index would not be
        // kept.
        h.setupHistoryBlock[64 + 32 * i + 1] = 10;
    }
    h.decodeSetupHistory();
    std::vector<int> order;
    for (const SetupHistoryEntry& e : h.setupHistory) {
        order.push_back(e.index);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 0, 0, 1, 3, 4}));
}

TEST(DatxHeaderBlockTest, ShortSetupHistoryAreaDecodesItsWholeEntriesOnly)
{
    DatxHeader h;
    // 100 bytes leave 36 after the first 64: one whole entry of 32 bytes and 4 bytes that must be
    // ignored.
    h.setupHistoryBlock.assign(100, 0);
    h.setupHistoryBlock[64] = 1;
    h.setupHistoryBlock[65] = 10;
    h.decodeSetupHistory();
    ASSERT_EQ(h.setupHistory.size(), 1u);
    EXPECT_EQ(h.setupHistory[0].index, 1);
}

TEST(DatxHeaderBlockTest, RejectedStartDateMeasuresNothing)
{
    // 30 February: the start stays unknown while the stop is a real date. Measured from
    // 1900, the count wrapped above 2^31 and the duration came out negative.
    DatxHeader written = fullHeader();
    written.startDateTime = DateTime(2026, 2, 30, 9, 0, 0);
    written.stopDateTime = DateTime(2026, 3, 9, 9, 0, 0);
    DatxHeader h;
    ASSERT_EQ(h.decodeBlock(encoded(written), false), 2);
    EXPECT_EQ(h.startDateTime, DateTime());
    EXPECT_EQ(h.stopDateTime, DateTime(2026, 3, 9, 9, 0, 0));
    EXPECT_EQ(h.sampleCount, 0u);
    EXPECT_EQ(h.getDurationSeconds(), 0);
    // Starting at 1 shows that getDurationParts() writes all four values even when there is
    // nothing to measure.
    unsigned days = 1, hours = 1, minutes = 1, seconds = 1;
    h.getDurationParts(days, hours, minutes, seconds);
    EXPECT_EQ(days + hours + minutes + seconds, 0u);
}

}  // namespace
}  // namespace kiv
