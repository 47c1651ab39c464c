/*
 * Checks the sums of absolute differences between neighbouring samples on three axes, first over
 * spans worked out by hand, then over the 15 s windows of a selection. The window test takes its
 * expected totals from computeSpan, so it checks where windows begin and end and leaves the
 * arithmetic to the span test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

TEST(AbsSumDiffTotals, SpanCountsDifferencesAfterItsFirstSample)
{
    //                                 0  1  2  3  4  5   6  7
    const std::vector<std::uint16_t> x{9, 9, 9, 9, 9, 10, 13, 12};
    const std::vector<std::uint16_t> y{5, 5, 5, 5, 5, 5, 4, 8};
    const std::vector<std::uint16_t> z{0, 0, 0, 0, 0, 7, 7, 7};
    struct Case {
        std::uint32_t first, last;
        std::uint32_t x, y, z, xOver1, yOver1, zOver1;
    };
    // Over [0, 7] the x steps are 1, 3 and 1, which sum to 5, while xOver1 keeps just the 3
    // because a difference must exceed 1 to count there. A span of one sample, or one whose first
    // lies after its last, gives zeros.
    for (const Case& c : {Case{5, 5, 0, 0, 0, 0, 0, 0}, Case{6, 5, 0, 0, 0, 0, 0, 0}, Case{5, 6, 3, 1, 0, 3, 0, 0},
                          Case{0, 7, 5, 5, 7, 3, 4, 7}}) {
        AbsSumDiffTotals t;
        t.computeSpan(c.first, c.last, x, y, z);
        EXPECT_EQ((std::vector<std::uint32_t>{t.x, t.y, t.z, t.xOver1, t.yOver1, t.zOver1}),
                  (std::vector<std::uint32_t>{c.x, c.y, c.z, c.xOver1, c.yOver1, c.zOver1}))
            << "[" << c.first << ", " << c.last << "]";
        EXPECT_EQ(t.factor, 1.0f);
    }
}

// Windows of 15 s share their boundary sample, and the last difference never counts: 301
// samples at 20 Hz make the single window [0, 299].
TEST(AbsSumDiffTotals, FifteenSecondWindowsOfASelection)
{
    test::TempFolder folder;
    test::ScriptedRecording r;
    r.rate(20).walking(30);
    const auto parser = r.parse(folder.str() + "/", "windows");
    auto& section = static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection());
    const auto& c = section.channels;
    using Window = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::uint32_t last;
        std::vector<Window> windows;
    };
    // At 20 Hz a window spans 300 differences. With last = 301 the second window is the single
    // sample 300, which still adds an entry of 0, whereas a selection of one sample yields no
    // entry.
    for (const Case& k : {Case{300, {{0, 299}}}, Case{301, {{0, 300}, {300, 300}}}, Case{302, {{0, 300}, {300, 301}}},
                          Case{1, {{0, 0}}}, Case{0, {}}}) {
        section.chunkList.selectSampleRange(0, k.last);
        std::vector<std::uint32_t> totals;
        computeAbsSumDiffPer15s(section.chunkList, totals);
        std::vector<std::uint32_t> expected;
        for (const auto& [first, last] : k.windows) {
            AbsSumDiffTotals span;
            span.computeSpan(first, last, c[0], c[1], c[2]);
            expected.push_back(span.x + span.y + span.z);
        }
        EXPECT_EQ(totals, expected) << "selection [0, " << k.last << "]";
    }
}

TEST(AbsSumDiffTotals, RadiansToDegrees)
{
    EXPECT_NEAR(radiansToDegrees(3.14159265359), 180.0, 1e-12);
    EXPECT_NEAR(radiansToDegrees(-0.5), -28.6478897565, 1e-9);
}

}  // namespace
}  // namespace kiv
