#include <gtest/gtest.h>

#include <vector>

#include "core/analysis/AbsSumDiffTotals.h"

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

TEST(AbsSumDiffTotals, RadiansToDegrees)
{
    EXPECT_NEAR(radiansToDegrees(3.14159265359), 180.0, 1e-12);
    EXPECT_NEAR(radiansToDegrees(-0.5), -28.6478897565, 1e-9);
}

}  // namespace
}  // namespace kiv
