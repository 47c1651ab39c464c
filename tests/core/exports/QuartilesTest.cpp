/*
 * Runs quartilesOf over a table of small lists, from empty to five values, and compares all three
 * quartiles of each.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/exports/Quartiles.h"

namespace kiv {
namespace {

// Linear interpolation between the closest ranks, in whatever order the values come.
TEST(Quartiles, InterpolatedBetweenTheClosestRanks)
{
    struct Case {
        const char* what;
        std::vector<float> values;
        Quartiles expected;
    };
    // Worked example: four values sort to 1, 2, 3, 4, and the lower quartile sits at position 0.25
    // * 3 = 0.75, giving 1.75. For the repeated values the upper one is 0.6 + 0.25 * (2.0 - 0.6) =
    // 0.95.
    const Case cases[] = {
        {"none", {}, {0.0f, 0.0f, 0.0f}},
        {"one", {0.7f}, {0.7f, 0.7f, 0.7f}},
        {"two: the median halfway", {0.8f, 0.4f}, {0.5f, 0.6f, 0.7f}},
        {"five: each on a value", {1.5f, 0.3f, 1.2f, 0.6f, 0.9f}, {0.6f, 0.9f, 1.2f}},
        {"four: between values", {4.0f, 1.0f, 3.0f, 2.0f}, {1.75f, 2.5f, 3.25f}},
        {"repeated values", {0.6f, 0.6f, 0.6f, 2.0f}, {0.6f, 0.6f, 0.95f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Quartiles q = quartilesOf(c.values);
        EXPECT_FLOAT_EQ(q.lower, c.expected.lower);
        EXPECT_FLOAT_EQ(q.median, c.expected.median);
        EXPECT_FLOAT_EQ(q.upper, c.expected.upper);
    }
}

}  // namespace
}  // namespace kiv
