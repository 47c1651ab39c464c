/*
 * Builds 256-byte pages in memory, stamps them and checks the records, start, stop and total that
 * DatxDataSection_KIV8 derives from them. Pages for device code 8 carry a big-endian base and
 * offset in seconds counted from the start of 2017; pages for code 6 carry a BCD date and time.
 * parse() puts the pages behind 1024 filler bytes, sets the device code and calls read(), and the
 * tests then inspect the header and section held in Parsed. The expected times rest on two
 * figures: a plain record lasts 15 seconds, so a full page of 15 lasts 225.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

using namespace kiv;

namespace {
constexpr std::size_t kPage = 256;
const DateTime kClockZero(2017, 1, 1, 0, 0, 0);
const DateTime kT0(2021, 6, 1, 12, 0, 0);

void putBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // Most significant byte first: 300 is stored as 0, 0, 1, 44.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint8_t bcd(int v)
{
    // The tens go in the high half of the byte and the units in the low half, so 41 becomes 4 * 16
    // + 1 = 0x41. This holds for 0 to 99.
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

// A page with `records` filled slots (steps = slot index + 1) and the other slots erased.
std::vector<std::uint8_t> page(std::size_t records)
{
    // The 15 slots take bytes 0 to 239. The last 16 bytes stay zero until page8() or page6()
    // writes a stamp there, so an unstamped page has base 0 and does not decode for code 8.
    std::vector<std::uint8_t> p(kPage, 0);
    for (std::size_t s = 0; s < 15; ++s) {
        std::uint8_t* slot = p.data() + 16 * s;
        if (s < records) {
            slot[0] = static_cast<std::uint8_t>(s + 1);
            slot[3] = 9;
        } else {
            std::fill(slot, slot + 16, 0xFF);
        }
    }
    return p;
}

// A code-8 page stamped `seconds` after kT0 (base and offset split as the logger does).
std::vector<std::uint8_t> page8(std::size_t records, std::int64_t seconds, std::uint32_t offset = 300)
{
    auto p = page(records);
    const auto total = static_cast<std::uint32_t>(kClockZero.secondsUntil(kT0) + seconds);
    // Base and offset add up to the stamp, so a test can vary `offset` without moving the page in
    // time.
    putBE(p, 245, total - offset);
    putBE(p, 249, offset);
    return p;
}

std::vector<std::uint8_t> page6(std::size_t records, const DateTime& t)
{
    auto p = page(records);
    // The order is that of bytes 246 to 251. The year counts from 1980, so 2021 is stored as 41.
    const int fields[] = {t.hour, t.minute, t.second, t.day, t.month, t.year - 1980};
    for (int i = 0; i < 6; ++i)
        p[246 + i] = bcd(fields[i]);
    return p;
}

struct Parsed {
    bool ok;
    DatxHeader header;
    DatxDataSection_KIV8 section;
};

// The caller owns `out` so that it can set the header's start beforehand; that start is kept when
// no page has a good stamp.
void parse(Parsed& out, int deviceCode, const std::vector<std::vector<std::uint8_t>>& pages,
           const std::string& after = "tail")
{
    std::string bytes(1024, '\0');
    for (const auto& p : pages)
        bytes.append(p.begin(), p.end());
    bytes += after;
    std::istringstream in(bytes);
    in.seekg(1024);
    out.header.deviceCode = deviceCode;
    DatxSensorData sensor;
    out.ok = out.section.read(in, static_cast<std::uint32_t>(bytes.size()), out.header, sensor);
}

std::int64_t durationSum(const DatxDataSection_KIV8& s)
{
    std::int64_t sum = 0;
    for (const auto& r : s.records)
        sum += r.durationSeconds();
    return sum;
}
}  // namespace

TEST(DatxDataSection_KIV8, TimingCorrectionFollowsThePageClock)
{
    struct Case {
        std::int64_t elapsed;
        std::size_t records;
        std::int32_t lastEpochs;
        std::int32_t totalSeconds;
        bool gap;
    };
    // A stamp marks the end of its page, so a second full page is due 225 s after the first. At
    // 240 the excess of 15 stretches the last record to 30 epochs; at 215 the shortfall of 10 cuts
    // it to 5. The excess of 25 becomes a record of its own at index 15, which moves the page's
    // records to 16 and up.
    const Case cases[] = {
        {225, 30, 15, 450, false},
        {240, 30, 30, 465, false},
        {250, 31, 15, 475, true},   // a 25-second gap before the page's records
        {215, 30, 5, 440, false},
        {210, 30, 15, 450, false},  // shortfall of 15: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        Parsed p;
        parse(p, 8, {page8(15, 0), page8(15, c.elapsed)});
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.section.records.size(), c.records);
        EXPECT_EQ(p.section.records.back().epochs, c.lastEpochs);
        EXPECT_EQ(p.section.totalSeconds, c.totalSeconds);
        EXPECT_EQ(durationSum(p.section), c.totalSeconds);
        if (c.gap) {
            EXPECT_EQ(p.section.records[15].postureCode, 4);
            EXPECT_EQ(p.section.records[15].epochs, 25);
            EXPECT_EQ(p.section.records[16].steps, 1);
        }
        // The first stamp closes 15 records of 15 s, so the recording began 225 s before it.
        DateTime start = kT0;
        start.addSeconds(-225);
        EXPECT_EQ(p.header.startDateTime, start);
        EXPECT_EQ(p.header.startMode, 1);
        EXPECT_EQ(p.header.startDateTime.secondsUntil(p.header.stopDateTime), c.totalSeconds);
    }
}

TEST(DatxDataSection_KIV8, StartComesFromTheFirstGoodPage)
{
    // Pages 0 and 1 carry a base below 225: not decoded.
    auto bad = page(15);
    Parsed p;
    parse(p, 8, {bad, bad, page8(15, 0), page8(15, 225)});
    ASSERT_TRUE(p.ok);
    // Three pages end at kT0, the two undecoded ones included: 3 * 225 = 675. The fourth page
    // brings the total to 900.
    DateTime start = kT0;
    start.addSeconds(-675);
    EXPECT_EQ(p.header.startDateTime, start);
    EXPECT_EQ(p.section.totalSeconds, 900);
}

TEST(DatxDataSection_KIV8, EngagementFlagMarksTheLastRecordSoFar)
{
    Parsed p;
    // Three records last 45 s, just the time between the stamps, so no timing correction
    // interferes. The offset of 224, against the default 300, is what sets the flag.
    parse(p, 8, {page8(15, 0), page8(3, 45, 224)});
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.section.records.size(), 18u);
    EXPECT_EQ(p.section.records[17].engagementEvent, 1);
    EXPECT_EQ(p.section.records[14].engagementEvent, 0);
}

TEST(DatxDataSection_KIV8, PageStampValidity)
{
    DateTime latest;
    latest.setToNow();
    latest.addSeconds(86400);
    DateTime future = latest;
    future.addSeconds(3600);
    struct Case {
        DateTime stamp;
        int deviceCode;
        bool valid;
    };
    const Case cases[] = {
        {kT0, 8, true},
        {DateTime(2017, 1, 1, 5, 0, 0), 8, false},  // the clock was never set
        {DateTime(2017, 1, 1, 5, 0, 0), 6, true},
        {DateTime(2014, 12, 31, 0, 0, 0), 8, false},
        {future, 8, false},
        {DateTime(2021, 2, 30, 0, 0, 0), 6, false},  // no such day
        {DateTime(2021, 13, 1, 0, 0, 0), 6, false},
        {DateTime(2021, 1, 1, 24, 0, 0), 6, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatxDataSection_KIV8::isValidPageStamp(c.stamp, c.deviceCode, latest), c.valid)
            << c.stamp.toString();

    // A base of 224 is not decoded.
    auto p = page(0);
    // Base and offset add up to a believable date in March 2020, so the low base alone causes the
    // refusal.
    putBE(p, 245, 224);
    putBE(p, 249, 100000000);
    EXPECT_FALSE(DatxDataSection_KIV8::decodePageStamp(p.data(), 8).decoded);
}

TEST(DatxDataSection_KIV8, LapTacPagesEndAtTheTailMarker)
{
    DateTime t1 = kT0;
    t1.addSeconds(225);
    // The trailer after "tail" is long enough to look like another page.
    Parsed p;
    parse(p, 6, {page6(15, kT0), page6(15, t1)}, "tail" + std::string(300, '\x01'));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.section.records.size(), 30u);
    EXPECT_EQ(p.header.stopDateTime, t1);
    EXPECT_EQ(p.header.stopReason, 64);
    EXPECT_EQ(p.section.totalSeconds, 450);
}

TEST(DatxDataSection_KIV8, DamagedPagesStillCountAndNothingFollowsTheHeader)
{
    // No good page: the header's start stays, every page counts 225 s.
    Parsed p;
    p.header.startDateTime = kT0;
    parse(p, 8, {page(15), page(0), page(7)});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.startDateTime, kT0);
    EXPECT_EQ(p.section.records.size(), 22u);
    // 15 + 0 + 7 records of 15 s each put the stop 330 s after the start.
    EXPECT_EQ(p.header.startDateTime.secondsUntil(p.header.stopDateTime), 22 * 15);

    Parsed empty;
    parse(empty, 8, {}, "");
    EXPECT_FALSE(empty.ok);
}

TEST(DatxDataSection_KIV8, ImpossibleHeaderStartIsAnInvalidSectionNotACrash)
{
    Parsed p;
    // Month 0 does not exist, and the unstamped pages offer no other start to count from.
    p.header.startDateTime = DateTime(2021, 0, 1, 0, 0, 0);
    parse(p, 8, {page(15), page(15)});
    EXPECT_FALSE(p.ok);
    EXPECT_TRUE(p.section.records.empty());
}
