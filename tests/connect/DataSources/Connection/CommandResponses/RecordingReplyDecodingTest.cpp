/*
 * Builds reply bytes by hand, passes them to the static decode functions of the command responses,
 * and compares the header fields, flags and log lines that result. Most tests are tables: a row
 * gives the bytes that matter, a fresh header is decoded into, and the row's expected values are
 * checked. Values put into the header or flags beforehand are part of a case, because they show
 * whether decoding overwrites a field or leaves it alone. Where log lines are checked, the
 * observer has to be created before decode runs, or it would miss them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/Log.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadEEPROM.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadFileCode.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLEDFLashesForBadStoppers.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadMagOffsets.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadProgrammableDeviceParameters.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadRecordingInformation.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStartAndStopSectors.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadStopSectorForBadStoppers.h"
#include "core/parse/KivDeviceType.h"
#include "core/parse/DatxHeader.h"

namespace kiv {
namespace {

using Patch = std::initializer_list<std::pair<std::size_t, std::uint8_t>>;

// The fill is written first and the patch over it, so a later pair for the same offset wins.
// Offsets are not range-checked by the array's operator[], so each must be below N.
template <std::size_t N>
std::array<std::uint8_t, N> reply(std::uint8_t fill, Patch patch = {})
{
    std::array<std::uint8_t, N> r;
    r.fill(fill);
    for (const auto& [at, value] : patch)
        r[at] = value;
    return r;
}

// Type, code and serial number are fixed here, and serial() reads its text from the same header.
// Expected log prefixes therefore follow any change made to this function.
DatxHeader headerOf()
{
    DatxHeader h;
    h.deviceType = 4;
    h.deviceCode = 16;
    h.setSerialNumberFromString("140123");
    return h;
}

// What the reply lines begin with.
std::string serial() { return headerOf().getSerialNumberString(); }

// --- "o" ---------------------------------------------------------------------------------

TEST(LastSectorReply, DecodesFlagsStartAndDownloadMark)
{
    // flagBefore is the header's lastSectorFlag before decoding. It is needed because the rows on
    // firmware 651 expect the old value to survive.
    struct Case {
        const char* name;
        std::uint8_t fill;
        Patch patch;
        int firmware;
        bool flagBefore;
        bool offsetAll255, downloaded, flag;
        int startMode;
    };
    // Changing only byte 30 from 0xFF to 0 is enough to end the all-255 state. At byte 63, 0xFF
    // means not downloaded, while both 'Y' and 0 count as downloaded. Byte 52 is obeyed on 652 and
    // 699, where 1 sets the flag and 2 clears it. On 651 a 1 does not set it and a 0 does not
    // clear it.
    const Case cases[] = {
        {"erased offset, not downloaded", 0xFF, {{40, 1}}, 652, false, true, false, false, 1},
        {"one written offset byte", 0xFF, {{30, 0}, {40, 0}}, 652, false, false, false, false, 0},
        {"start mode 3 is undefined", 0x00, {{40, 3}, {63, 0xFF}}, 652, false, false, false, false, -1},
        {"downloaded mark", 0x00, {{40, 2}, {63, 'Y'}}, 652, false, false, true, false, 2},
        {"flag set on firmware x52", 0x00, {{52, 1}}, 652, false, false, true, true, 0},
        {"flag kept on firmware x51", 0x00, {{52, 1}}, 651, false, false, true, false, 0},
        {"flag kept set on firmware x51", 0x00, {{52, 0}}, 651, true, false, true, true, 0},
        {"flag cleared by 2 on firmware x99", 0x00, {{52, 2}}, 699, true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own reply, header and flags, so nothing decoded for one case can hide
        // a missing assignment in the next.
        auto r = reply<256>(c.fill, c.patch);
        DatxHeader h = headerOf();
        h.lastSectorFlag = c.flagBefore;
        CR_ReadLastSector::DeviceFlags flags;
        CR_ReadLastSector::decode(r, c.firmware, h, flags);
        EXPECT_EQ(flags.recordingOffsetAll255, c.offsetAll255);
        EXPECT_EQ(flags.alreadyDownloaded, c.downloaded);
        EXPECT_EQ(h.lastSectorFlag, c.flag);
        EXPECT_EQ(h.startMode, c.startMode);
    }
}

TEST(LastSectorReply, ReadsProgrammedStartAndWordsLittleEndian)
{
    // The bytes of each value differ, so a swapped order would show. 0x10 0x0E read low byte first
    // is 0x0E10 = 3600 seconds, 01 02 03 at 44 to 46 is 0x030201, and 0x34 0x12 at 48 is 0x1234.
    // Start mode 2 is what puts "Programmed time" in the log line.
    auto r = reply<256>(0, {{40, 2}, {41, 0x10}, {42, 0x0E}, {43, 0x00}, {44, 0x01}, {45, 0x02}, {46, 0x03},
                            {48, 0x34}, {49, 0x12}, {50, 0xCD}, {51, 0xAB}});
    DatxHeader h = headerOf();
    CR_ReadLastSector::DeviceFlags flags;
    log::ScopedObserver logs;
    CR_ReadLastSector::decode(r, 650, h, flags);
    EXPECT_EQ(h.setupStartOffsetSeconds, 3600u);
    EXPECT_EQ(h.setupDurationBlocks, 0x030201u);
    EXPECT_EQ(h.lastSectorWordA, 0x1234);
    EXPECT_EQ(h.lastSectorWordB, 0xABCD);
    EXPECT_TRUE(logs.contains(log::Level::INFO, serial() + ": (start: Programmed time)"));
}

TEST(LastSectorReply, UndefinedStartModeIsLoggedWithItsText)
{
    DatxHeader h = headerOf();
    CR_ReadLastSector::DeviceFlags flags;
    log::ScopedObserver logs;
    // The expected text is read from the header after this call, when startMode is already -1. The
    // test therefore ties the log line to the mode that was stored, not to the raw 3 in the reply.
    CR_ReadLastSector::decode(reply<256>(0, {{40, 3}}), 650, h, flags);
    EXPECT_TRUE(logs.contains(serial() + ": (start: " + h.getStartModeString() + ")"));
    EXPECT_EQ(h.startMode, -1);
}

// --- "g" ---------------------------------------------------------------------------------

TEST(ParameterReply, DecodesRangeResolutionLayoutPayloadAndSetupNumber)
{
    struct Case {
        const char* name;
        Patch patch;
        int deviceCode;
        int range, bits, layout, payload;
        bool extended;
        int setupNumber;
        const char* rangeText;
    };
    // In byte 12 the low part is the range and 0x80 selects 10 bits: 0x81 gives range 1 with 10
    // bits, 0x02 gives range 2 with 8. The undefined code 5 is stored as -1 but logged as +/-8G.
    // The setup number has no single byte order: 1, 0 at bytes 15 and 16 gives 1 in the first row,
    // while 2, 0 gives 2 * 256 = 512 in the second.
    const Case cases[] = {
        {"10-bit +/-4g", {{8, 40}, {12, 0x81}, {15, 1}, {16, 0}}, 16, 1, 10, 3, 252, false, 1, " +/-4G"},
        {"bad range code", {{8, 20}, {12, 0x05}, {15, 2}, {16, 0}}, 16, -1, 8, 3, 252, false, 512, " +/-8G"},
        {"code 13 is always 10-bit", {{12, 0x05}, {16, 0xFF}}, 13, -1, 10, 3, 252, false, 0, " +/-8G"},
        {"one axis", {{12, 0x02}, {14, 1}, {15, 0}, {16, 7}}, 16, 2, 8, 1, 252, false, 7, " +/-8G"},
        {"code 18 extended payload", {{12, 0x80}, {14, 7}}, 18, 0, 10, 1, 240, true, 0, " +/-2G"},
        {"code 18 normal payload", {{12, 0x80}, {14, 0}}, 18, 0, 10, 3, 248, false, 0, " +/-2G"},
        {"layout 7 elsewhere leaves payload", {{14, 7}}, 15, 0, 8, 1, 252, false, 0, " +/-2G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatxHeader h = headerOf();
        // The payload starts at 252 so that a device code that leaves it alone can be told from
        // one that sets it. Code 18 replaces it with 248, or with 240 when byte 14 is 7, whereas
        // code 15 with the same 7 keeps 252.
        h.payloadBytesPerSector = 252;
        log::ScopedObserver logs;
        CR_ReadProgrammableDeviceParameters::decode(reply<32>(0, c.patch), c.deviceCode, h);
        EXPECT_EQ(h.rangeCode, c.range);
        EXPECT_EQ(h.bitResolution, c.bits);
        EXPECT_EQ(h.dataLayout, c.layout);
        EXPECT_EQ(h.payloadBytesPerSector, c.payload);
        EXPECT_EQ(h.extendedPayload, c.extended);
        EXPECT_EQ(h.setupNumber, c.setupNumber);
        EXPECT_TRUE(logs.contains("Recording setup number: " + std::to_string(c.setupNumber)));
        // The rate is taken from the decoded header because the table has no column for it. The
        // range text brings its own leading space, so the logged line holds two spaces after
        // "range:".
        EXPECT_TRUE(logs.contains(serial() + ": (freq: " + std::to_string(h.sampleRate) + ") (range: " + c.rangeText
                                  + ") (bits: " + std::to_string(c.bits) + ") (comp: 0)"));
    }
}

// --- "z" ---------------------------------------------------------------------------------

TEST(FileCodeReply, TakesTextUpToZeroWithoutTrailingSpace)
{
    struct Case {
        std::array<std::uint8_t, 8> bytes;
        const char* expected;
    };
    // The text ends at the first zero, and only then is white space cut from its end: 'A', ' ',
    // 'B', tab, 0 becomes "A B", with the inner space kept and the Z bytes ignored. Eight 0xFF
    // bytes leave the previous code in place, but a single different byte makes all eight count as
    // text. A leading zero does replace the code, with an empty one.
    const Case cases[] = {
        {{'A', 'B', 'C', '1', '2', ' ', ' ', ' '}, "ABC12"},
        {{'X', 'Y', 0, 0, 0, 0, 0, 0}, "XY"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
        {{'A', ' ', 'B', '\t', 0, 'Z', 'Z', 'Z'}, "A B"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "old"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'Q'}, "\xFF\xFF\xFF\xFF\xFF\xFF\xFFQ"},
        {{0, 'A', 'B', 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        DatxHeader h;
        // A recognisable earlier value separates "left untouched" from "set to empty", which a
        // default header could not do.
        h.fileCode = "old";
        CR_ReadFileCode::decode(c.bytes, h);
        EXPECT_EQ(h.fileCode, c.expected);
    }
}

// --- "j" and "i" -------------------------------------------------------------------------

TEST(StopSectorReply, DecodesSectorOrBadStop)
{
    struct Case {
        std::array<std::uint8_t, 3> bytes;
        bool badStopBefore;
        std::uint32_t stop;
        bool empty, badStop;
        const char* line;
    };
    // The sector is three bytes, low byte first: 0x10 0x27 0x00 is 0x002710 = 10000, and 0xFF 0xFF
    // 0x07 is 524287. FF FF 00 would read as 65535 but is treated as a bad stop, and its raw bytes
    // are logged. The second row shows that a good sector does not clear a badStop that was
    // already set.
    const Case cases[] = {
        {{0x10, 0x27, 0x00}, false, 10000, false, false, ": (stop sector 10000)"},
        {{0x10, 0x27, 0x00}, true, 10000, false, true, ": (stop sector 10000)"},
        {{0xFF, 0xFF, 0x07}, false, 524287, false, false, ": (stop sector 524287)"},
        {{0xFF, 0xFF, 0xFF}, false, 0, true, true, ": (bad stop)"},
        {{0xFF, 0xFF, 0x00}, false, 0, true, true, ": (bad stop 255 255 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DatxHeader h = headerOf();
        h.startSector = 5;
        h.stopSector = 77;
        // memoryEmpty begins as true, so a valid sector has to clear it actively. The 5 and 77
        // above work the same way: the start sector must become 0 in each row, and the stop sector
        // must become 0 on a bad stop.
        CR_ReadStartAndStopSectors::RecordingFlags flags{true, c.badStopBefore};
        log::ScopedObserver logs;
        CR_ReadStartAndStopSectors::decode(c.bytes, h, flags);
        EXPECT_EQ(h.startSector, 0u);
        EXPECT_EQ(h.stopSector, c.stop);
        EXPECT_EQ(flags.memoryEmpty, c.empty);
        EXPECT_EQ(flags.badStop, c.badStop);
        // This has to be an ASSERT, since calling front() on an empty list would be undefined
        // behaviour.
        ASSERT_FALSE(logs.texts().empty());
        EXPECT_EQ(logs.texts().front(), serial() + c.line);
        EXPECT_EQ(logs.contains(serial() + ": (no sector number information)"), c.empty);
    }
}

TEST(BadStopSectorReply, StopSectorIsOneBeforeTheReportedSector)
{
    struct Case {
        std::array<std::uint8_t, 3> bytes;
        std::uint32_t stop;
        bool empty, badStop;
        const char* line;
    };
    // One is subtracted from the reported sector: 10000 gives 9999, and 0x7FFFFF gives 0x7FFFFE =
    // 8388606. A report of 1 gives 0, which counts as empty memory, and a report of 0 stays 0
    // instead of wrapping below zero. Three 0xFF bytes mean there is no sector at all.
    const Case cases[] = {
        {{0x10, 0x27, 0x00}, 9999, false, true, "Bad stop: found last sector 9999"},
        {{0x02, 0x00, 0x00}, 1, false, true, "Bad stop: found last sector 1"},
        {{0x01, 0x00, 0x00}, 0, true, false, "Bad stop: last sector 0"},
        {{0x00, 0x00, 0x00}, 0, true, false, "Bad stop: last sector 0"},
        {{0xFF, 0xFF, 0xFF}, 0, true, false, "Bad stop: no sector information"},
        {{0xFF, 0xFF, 0x7F}, 0x7FFFFE, false, true, "Bad stop: found last sector 8388606"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DatxHeader h = headerOf();
        h.stopSector = 77;
        // Both flags start as true, so each row shows one of them being cleared. Unlike the start
        // and stop sector reply, an empty memory here ends with badStop false.
        CR_ReadStopSectorForBadStoppers::RecordingFlags flags{true, true};
        log::ScopedObserver logs;
        CR_ReadStopSectorForBadStoppers::decode(c.bytes, h, flags);
        EXPECT_EQ(h.startSector, 0u);
        EXPECT_EQ(h.stopSector, c.stop);
        EXPECT_EQ(flags.memoryEmpty, c.empty);
        EXPECT_EQ(flags.badStop, c.badStop);
        // The whole list is compared, so exactly one line may be logged, and it carries no serial
        // number prefix.
        EXPECT_EQ(logs.texts(), std::vector<std::string>{c.line});
    }
}

// --- "x" ---------------------------------------------------------------------------------

std::array<std::uint8_t, 32> infoReply(std::uint32_t timeBase, std::uint32_t start, std::uint32_t stop,
                                       std::uint32_t flashes, std::uint8_t stopByte)
{
    std::array<std::uint8_t, 32> r{};
    // The three clock values are laid out low byte first, with the start offset at 10, the time
    // base at 14 and the stop offset at 18.
    for (int b = 0; b < 4; ++b) {
        r[10 + b] = std::uint8_t(start >> (8 * b));
        r[14 + b] = std::uint8_t(timeBase >> (8 * b));
        r[18 + b] = std::uint8_t(stop >> (8 * b));
    }
    // The flash counter goes the other way round, high byte first, and has only 24 bits: 4660 =
    // 0x1234 becomes 00 12 34. Higher bits of the argument are dropped.
    r[22] = std::uint8_t(flashes >> 16);
    r[23] = std::uint8_t(flashes >> 8);
    r[24] = std::uint8_t(flashes);
    r[26] = stopByte;
    return r;
}

// Decoding takes the current time as an argument, so a fixed one keeps the results the same on
// whatever day the tests run.
const DateTime kNow{2026, 12, 12, 6, 0, 0};
// This is 2^28 - 1 seconds, about 8.5 years.
constexpr std::uint32_t kPeriod = 268435455;

TEST(RecordingInfoReply, DecodesStopReasonAndStuckAccelerometer)
{
    struct Case {
        std::uint8_t stopByte;
        bool stuckBefore;
        int reason;
        bool stuck;
    };
    // Bit 0x10 reports the stuck accelerometer and is removed before the reason is looked up: 0x50
    // gives reason 64 and stuck, 0x12 gives 2 and stuck. 0xFF is taken whole as 255 and leaves the
    // stuck flag as it was, although it contains that bit. Values with no known reason, such as
    // 0x01 and 0xEF, become -1.
    const Case cases[] = {
        {0x50, false, 64, true},   {0xFF, false, 255, false}, {0xFF, true, 255, true},
        {0x40, false, 64, false},  {0x80, false, 128, false}, {0x90, false, 128, true},
        {0x02, false, 2, false},   {0x03, false, 3, false},   {0x00, false, 0, false},
        {0x01, false, -1, false},  {0x12, false, 2, true},    {0xEF, false, -1, false},
    };
    for (const Case& c : cases) {
        // Without the cast, the byte would be printed as a character in the trace.
        SCOPED_TRACE(int(c.stopByte));
        DatxHeader h = headerOf();
        h.firmwareVersion = 650;
        h.sampleRate = 20;
        h.accelStuck = c.stuckBefore;
        CR_ReadRecordingInformation::decode(infoReply(700000000, 60, 3600, 0, c.stopByte), kNow, h);
        EXPECT_EQ(h.stopReason, c.reason);
        EXPECT_EQ(h.accelStuck, c.stuck);
    }
}

TEST(RecordingInfoReply, StatusBytesAndInfoFlagFollowTheFirmware)
{
    struct Case {
        int firmware;
        std::uint8_t byte1, byte2;
        bool infoFlag;
        std::uint8_t statusB;
    };
    // The two limits differ by one version. Byte 27 reaches recordingStatusB on 199 but not on
    // 200, while byte 1 still sets the info flag on 200 and no longer does on 201. On 650 the flag
    // comes from byte 2, since byte 1 is 0 there.
    const Case cases[] = {{199, 1, 0, true, 0x5A}, {200, 1, 0, true, 0}, {201, 1, 0, false, 0}, {650, 0, 3, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto r = infoReply(700000000, 60, 3600, 0, 64);
        r[1] = c.byte1;
        r[2] = c.byte2;
        // Each status byte gets a value of its own, so reading a neighbouring offset would fail
        // the comparison.
        r[9] = 0x11;
        r[25] = 0x22;
        r[27] = 0x5A;
        r[28] = 7;
        DatxHeader h = headerOf();
        h.firmwareVersion = c.firmware;
        CR_ReadRecordingInformation::decode(r, kNow, h);
        EXPECT_EQ(h.infoFlag, c.infoFlag);
        EXPECT_EQ(h.recordingStatusB, c.statusB);
        EXPECT_EQ(h.recordingStatusA, 0x11);
        EXPECT_EQ(h.statusByte, 0x22);
        EXPECT_EQ(h.watchdogCount, 7);
    }
}

TEST(RecordingInfoReply, StartAndStopFromTheClockAndLogged)
{
    // 2026-01-01 00:00:00 is 694,310,400 s after 2004-01-01.
    const std::uint32_t base = 694310400 - 60;
    DatxHeader h = headerOf();
    h.firmwareVersion = 650;
    h.sampleRate = 20;
    h.startMode = 1;
    log::ScopedObserver logs;
    // The start offset of 60 cancels the 60 taken off the base, which puts the start at midnight
    // exactly. The stop lies 3 * 3600 + 5 = 10805 seconds later, at 03:00:05, and at 20 samples a
    // second that makes 216100 samples.
    CR_ReadRecordingInformation::decode(infoReply(base, 60, 60 + 3 * 3600 + 5, 0, 64), kNow, h);
    EXPECT_EQ(h.startDateTime, (DateTime{2026, 1, 1, 0, 0, 0}));
    EXPECT_EQ(h.stopDateTime, (DateTime{2026, 1, 1, 3, 0, 5}));
    EXPECT_EQ(h.sampleCount, (3u * 3600 + 5) * 20);
    // Both the order and the number of lines are fixed by this comparison. Months, days and hours
    // are written without leading zeros.
    EXPECT_EQ(logs.texts(), (std::vector<std::string>{serial() + ": (start: 2026-1-1-0-0-0) (cond: Immediate)",
                                                      serial() + ": (stop: 2026-1-1-3-0-5) (cond: Usb connected)",
                                                      serial() + ": (watchdog: 0)"}));
}

TEST(RecordingInfoReply, StopOffsetZeroTakesTheLedFlashes)
{
    const std::uint32_t base = 694310400;
    DatxHeader viaFlashes = headerOf();
    viaFlashes.sampleRate = 20;
    CR_ReadRecordingInformation::decode(infoReply(base, 0, 0, 4660, 64), kNow, viaFlashes);
    EXPECT_EQ(viaFlashes.ledFlashCount, 4660u);

    // The expected stop time comes from the header's own calculation, so this test checks that
    // decoding hands over the right start and count, not the formula itself. The fields are filled
    // in before the call so that the calculation can use them.
    DatxHeader expected = headerOf();
    expected.sampleRate = 20;
    expected.startDateTime = DateTime{2026, 1, 1, 0, 0, 0};
    expected.ledFlashCount = 4660;
    expected.setStopTimeFromLedFlashes();
    EXPECT_EQ(viaFlashes.stopDateTime, expected.stopDateTime);
    // Rules out that both stop times agree merely because neither was moved past the start.
    EXPECT_GT(viaFlashes.startDateTime.secondsUntil(viaFlashes.stopDateTime), 0);
}

TEST(RecordingInfoReply, WrappedClockMovesStartAndStopOnByWholePeriods)
{
    struct Case {
        std::uint32_t base;
        int periods;
    };
    // A base that dates the start to 2004 lies more than six years back: two periods
    // (8.5 years each) bring it within six years of 2026. A base near the top of 32 bits
    // must not wrap when it moves on.
    const Case cases[] = {{3600, 2}, {694310400, 0}, {4000000000u, 0}, {500000000, 1}, {200000000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        DatxHeader h = headerOf();
        h.sampleRate = 1;
        CR_ReadRecordingInformation::decode(infoReply(c.base, 100, 1100, 0, 64), kNow, h);
        DateTime start{2004, 1, 1, 0, 0, 0};
        // The base is added in two halves because 4000000000 does not fit in an int. Each half of
        // 2000000000 does, even with the start offset of 100 added.
        start.addSeconds(int(c.base / 2));
        start.addSeconds(int(c.base - c.base / 2 + 100));
        for (int p = 0; p < c.periods; ++p)
            start.addSeconds(int(kPeriod));
        EXPECT_EQ(h.startDateTime, start);
        // The stop has to move by the same number of periods as the start, which keeps the
        // recorded length at 1100 - 100 = 1000 seconds.
        EXPECT_EQ(h.startDateTime.secondsUntil(h.stopDateTime), 1000);
        EXPECT_GE(h.startDateTime.year + 6, kNow.year);
    }
}

// --- "m", "H" ----------------------------------------------------------------------------

TEST(MagOffsetsReply, ThreeLittleEndianWords)
{
    // 0xF2 0x01 is 0x01F2 = 498. The last pair must come out as 65535 and not -1, so the words are
    // unsigned.
    const std::array<std::uint8_t, 6> r{0x00, 0x02, 0xF2, 0x01, 0xFF, 0xFF};
    EXPECT_EQ(CR_ReadMagOffsets::decode(r), (AccelTriple{512, 498, 65535}));
}

TEST(EepromRead, OnlyModelsThatKeepASetupHistory)
{
    struct Case {
        int type, code, firmware;
        bool supported;
    };
    // Most rows sit in pairs on either side of a firmware limit, for example 942 and 943 for code
    // 18. Type 7 with code 15 has an upper limit too: 443 to 499 is supported and 500 is not. With
    // type 9, even the code 99 is accepted at 960.
    const Case cases[] = {
        {9, 18, 943, true},  {9, 18, 942, false}, {9, 99, 960, true},  {4, 16, 623, true},
        {4, 16, 622, false}, {4, 15, 700, false}, {4, 17, 643, true},  {3, 17, 643, true},
        {3, 17, 642, false}, {7, 15, 443, true},  {7, 15, 499, true},  {7, 15, 500, false},
        {7, 15, 442, false}, {7, 17, 651, true},  {1, 12, 900, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.code << " " << c.firmware);
        EXPECT_EQ(CR_ReadEEPROM::modelHasEeprom(c.type, c.code, c.firmware), c.supported);
    }
}

// --- LED-flash sector --------------------------------------------------------------------

TEST(BadStopSectorRead, RequestFormByListAndFirmware)
{
    struct Case {
        int listType, firmware;
        bool direct;
    };
    // For the MK4 list the form changes between 616 and 617. The MK4PLUS list uses the direct form
    // even at 100, and the other two lists do not use it even at 999.
    const Case cases[] = {
        {KIV_DEVICE_MK4, 616, false},     {KIV_DEVICE_MK4, 617, true},  {KIV_DEVICE_MK4PLUS, 100, true},
        {KIV_DEVICE_MK4PLUS, 960, true},  {KIV_DEVICE_MICRO, 999, false}, {KIV_DEVICE_MK3, 999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CR_ReadLEDFLashesForBadStoppers::usesDirectForm(c.listType, c.firmware), c.direct)
            << c.listType << " " << c.firmware;
}

TEST(BadStopSectorRead, CounterAndStatusFromTheSectorTrailer)
{
    // The last four bytes carry the data: 00 12 34, high byte first, is 4660, and 0xC5 is the
    // status. The 0xAA filling makes a read from any other place give a wrong number.
    auto sector = reply<256>(0xAA, {{252, 0x00}, {253, 0x12}, {254, 0x34}, {255, 0xC5}});
    DatxHeader h = headerOf();
    h.sampleRate = 20;
    h.startDateTime = DateTime{2026, 1, 1, 0, 0, 0};
    log::ScopedObserver logs;
    CR_ReadLEDFLashesForBadStoppers::decode(sector, h);
    EXPECT_EQ(h.ledFlashCount, 4660u);
    EXPECT_EQ(h.statusByte, 0xC5);
    EXPECT_TRUE(logs.contains(log::Level::INFO, "Bad stop: led flashes 4660"));
    // Copied after decoding, so it holds the start, rate and count that decode left behind.
    // Recalculating from them must reproduce the same stop time.
    DatxHeader expected = h;
    expected.setStopTimeFromLedFlashes();
    EXPECT_EQ(h.stopDateTime, expected.stopDateTime);
    EXPECT_GT(h.startDateTime.secondsUntil(h.stopDateTime), 0);
}

}  // namespace
}  // namespace kiv
