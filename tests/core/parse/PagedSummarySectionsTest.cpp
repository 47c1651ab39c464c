/*
 * Checks how two summary formats, stored as 256-byte pages with a clock stamp in each, are rebuilt
 * into records on a time line. The helpers make pages filled with one byte value plus a stamp, and
 * parse strings them together behind a blank header and runs the section's read. The tests then
 * compare records, page corrections and the header's start and stop times, which read fills in
 * together. Two sections share the helpers and differ in stamp position, byte order and page
 * duration.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/parse/DatxDataSection_KinetorMicro.h"
#include "core/parse/DatxDataSection_ROQ8.h"
#include "core/parse/DatxHeader.h"
#include "core/parse/DatxSensorData.h"

using namespace kiv;

namespace {
constexpr std::size_t kPage = 256;
// Stamps count seconds from this moment.
const DateTime kClockZero(2017, 1, 1, 0, 0, 0);
const DateTime kT0(2022, 3, 4, 10, 0, 0);

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, bool bigEndian)
{
    // Big-endian puts the top byte first (shifts 24, 16, 8, 0), little-endian the lowest (0, 8,
    // 16, 24).
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

// The stamp takes nine bytes from stampAt: a 32-bit base, a 32-bit offset and a signed time zone
// byte.
struct Layout {
    std::size_t stampAt;
    bool bigEndian;
};
constexpr Layout kRoq8{245, true};
constexpr Layout kKinetor{239, false};

// A page stamped `seconds` after kT0 (base 1000 below the total, offset 1000).
std::vector<std::uint8_t> stampedPage(const Layout& layout, std::int64_t seconds, std::int8_t zone = 0)
{
    // The filler 0x11 doubles as record content, which lets tests recognise decoded fields by that
    // value.
    std::vector<std::uint8_t> p(kPage, 0x11);
    const auto total = static_cast<std::uint32_t>(kClockZero.secondsUntil(kT0) + seconds);
    // The time is split over both words so that a decoder that ignored the offset would come out
    // 1000 s early.
    put32(p, layout.stampAt, total - 1000, layout.bigEndian);
    put32(p, layout.stampAt + 4, 1000, layout.bigEndian);
    p[layout.stampAt + 8] = static_cast<std::uint8_t>(zone);
    return p;
}

std::vector<std::uint8_t> unstampedPage(const Layout& layout)
{
    std::vector<std::uint8_t> p(kPage, 0x11);
    // A base of all ones marks a stamp without a time. The offset keeps its filler bytes, which
    // must not be added in.
    put32(p, layout.stampAt, 0xFFFFFFFF, layout.bigEndian);
    // The zone is cleared because StampDecoding expects exactly kClockZero from this page.
    p[layout.stampAt + 8] = 0;
    return p;
}

template <typename Section>
bool parse(Section& section, DatxHeader& header, const std::vector<std::vector<std::uint8_t>>& pages,
           std::size_t extraBytes = 0)
{
    // Stands in for the file header. The stream is moved past these 1024 bytes before read, yet
    // the size passed on counts them, as it is the size of the whole file.
    std::string bytes(1024, '\0');
    for (const auto& p : pages)
        bytes.append(p.begin(), p.end());
    // Extra bytes leave the data off a page boundary, for the rejection test.
    bytes.append(extraBytes, '\x02');
    std::istringstream in(bytes);
    in.seekg(1024);
    DatxSensorData sensor;
    return section.read(in, static_cast<std::uint32_t>(bytes.size()), header, sensor);
}

DateTime plus(DateTime t, int seconds)
{
    t.addSeconds(seconds);
    return t;
}
}  // namespace

TEST(DatxDataSection_ROQ8, PageDeviationsBecomeCorrectionsOrGaps)
{
    struct Case {
        std::int64_t elapsed;
        std::size_t records;
        std::int32_t correction;  // for page 1; 0 for none
    };
    // A page holds 17 records of 15 s, so the second stamp is due 255 s after the first. At 265 s
    // the page gets a correction of 10, at 200 s one of -55. At 600 s the excess is too large to
    // correct and becomes one more record, a gap.
    const Case cases[] = {{255, 34, 0}, {265, 34, 10}, {600, 35, 0}, {200, 34, -55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        DatxDataSection_ROQ8 section;
        DatxHeader header;
        ASSERT_TRUE(parse(section, header, {stampedPage(kRoq8, 0), stampedPage(kRoq8, c.elapsed)}));
        ASSERT_EQ(section.records.size(), c.records);
        if (c.correction != 0) {
            ASSERT_EQ(section.pageCorrections.count(1), 1u);
            EXPECT_EQ(section.pageCorrections.at(1), c.correction);
        } else {
            EXPECT_TRUE(section.pageCorrections.empty());
        }
        // A stamp marks the end of its page, so the start lies one page duration before the first
        // stamp.
        EXPECT_EQ(header.startDateTime, plus(kT0, -255));
        EXPECT_EQ(header.stopDateTime, plus(kT0, static_cast<int>(c.elapsed)));
    }
    DatxDataSection_ROQ8 section;
    DatxHeader header;
    ASSERT_TRUE(parse(section, header, {stampedPage(kRoq8, 0), stampedPage(kRoq8, 600)}));
    EXPECT_EQ(section.records.back().gapFlag, 1);
    // The gap fills what the page does not explain: 600 - 255 = 345 s.
    EXPECT_EQ(section.records.back().duration, 345);
    // The gap record takes over the averages of the record before it.
    EXPECT_EQ(section.records.back().averageX, 0x11);
}

TEST(DatxDataSection_ROQ8, StampDecoding)
{
    // The zone counts quarter hours, so -4 moves the time by -3600 s.
    EXPECT_EQ(DatxDataSection_ROQ8::decodePageStamp(stampedPage(kRoq8, 0, -4).data()), plus(kT0, -3600));
    const DateTime missing = DatxDataSection_ROQ8::decodePageStamp(unstampedPage(kRoq8).data());
    EXPECT_EQ(missing, kClockZero);
    EXPECT_FALSE(DatxDataSection_ROQ8::isUsable(missing));
}

TEST(DatxDataSection_ROQ8, StartAndStopFromTheStamps)
{
    // One page: the start comes from it, the stop is never taken from page 0.
    DatxDataSection_ROQ8 one;
    DatxHeader header;
    ASSERT_TRUE(parse(one, header, {stampedPage(kRoq8, 0)}));
    EXPECT_EQ(header.startDateTime, plus(kT0, -255));
    EXPECT_EQ(header.stopDateTime, DateTime());

    // No usable stamp: the header stays, pages advance 255 s, no deviations.
    DatxDataSection_ROQ8 none;
    DatxHeader kept;
    kept.startDateTime = kT0;
    ASSERT_TRUE(parse(none, kept, {unstampedPage(kRoq8), unstampedPage(kRoq8), unstampedPage(kRoq8)}));
    EXPECT_EQ(kept.startDateTime, kT0);
    // Three pages of 17 records, none lost for want of a stamp.
    EXPECT_EQ(none.records.size(), 51u);
    EXPECT_TRUE(none.pageCorrections.empty());
}

// No pages at all is refused as well as a trailing part page.
TEST(DatxDataSection_ROQ8, RejectsDataThatIsNoWholeNumberOfPages)
{
    DatxDataSection_ROQ8 section;
    DatxHeader header;
    EXPECT_FALSE(parse(section, header, {}));
    EXPECT_FALSE(parse(section, header, {stampedPage(kRoq8, 0)}, 4));
}

TEST(DatxDataSection_KinetorMicro, PageDeviationsBecomeCorrectionsOrGaps)
{
    struct Case {
        std::int64_t elapsed;
        std::size_t records;
        std::int32_t correction;
    };
    // Here a page is 11 records of 15 s, or 165 s. A stamp 175 s on gives a correction of 10, 100
    // s gives -65, and 500 s gives a gap of 500 - 165 = 335 s.
    const Case cases[] = {{165, 22, 0}, {175, 22, 10}, {500, 23, 0}, {100, 22, -65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        DatxDataSection_KinetorMicro section;
        DatxHeader header;
        ASSERT_TRUE(parse(section, header, {stampedPage(kKinetor, 0), stampedPage(kKinetor, c.elapsed)}));
        ASSERT_EQ(section.records.size(), c.records);
        // The start lies 225 s before the first stamp, a page 165 s: page 0 deviates by 60.
        EXPECT_EQ(section.pageCorrections.at(0), 60);
        // Counting the entry first tells a missing correction from one stored as 0.
        EXPECT_EQ(section.pageCorrections.count(1), c.correction != 0 ? 1u : 0u);
        if (c.correction != 0) {
            EXPECT_EQ(section.pageCorrections.at(1), c.correction);
        }
        EXPECT_EQ(header.startDateTime, plus(kT0, -225));
        EXPECT_EQ(header.stopDateTime, plus(kT0, static_cast<int>(c.elapsed)));
    }
    DatxDataSection_KinetorMicro section;
    DatxHeader header;
    ASSERT_TRUE(parse(section, header, {stampedPage(kKinetor, 0), stampedPage(kKinetor, 500)}));
    EXPECT_EQ(section.records.back().gapFlag, 1);
    EXPECT_EQ(section.records.back().duration, 335);
    // Records start at page byte 1: every record byte reads 0x11.
    EXPECT_EQ(section.records.front().meanX, 0x11);
    // Two filler bytes make up this 16-bit field.
    EXPECT_EQ(section.records.front().absSumDiff, 0x1111);
}

TEST(DatxDataSection_KinetorMicro, FallbackStartAndStop)
{
    // Without usable stamps: start = now - 40 s, stop = start + 40 s for 40 pages.
    DatxDataSection_KinetorMicro none;
    DatxHeader header;
    std::vector<std::vector<std::uint8_t>> pages(40, unstampedPage(kKinetor));
    DateTime before;
    // Taken before parsing, so the section's own reading of the clock may be a second later; that
    // is why a lag of 39 passes.
    before.setToNow();
    ASSERT_TRUE(parse(none, header, pages));
    const std::int64_t lag = header.startDateTime.secondsUntil(before);
    EXPECT_GE(lag, 39);
    EXPECT_LE(lag, 42);
    EXPECT_EQ(header.startDateTime.secondsUntil(header.stopDateTime), 40);

    // A stop stamp before the start: stop = start + pages seconds.
    DatxDataSection_KinetorMicro backwards;
    DatxHeader h2;
    ASSERT_TRUE(parse(backwards, h2, {stampedPage(kKinetor, 0), stampedPage(kKinetor, -1000)}));
    EXPECT_EQ(h2.startDateTime, plus(kT0, -225));
    // Two pages add 2 s to the start: -225 + 2 = -223.
    EXPECT_EQ(h2.stopDateTime, plus(kT0, -223));
}
