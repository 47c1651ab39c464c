/*
 * Looking up a tag throws until its list has been created, and throws again after clear; a new
 * list takes the container's sample frequency.
 */
#include "core/analysis/TaggedRangeLists.h"

#include <gtest/gtest.h>

#include "tests/core/analysis/RangeListFixtures.h"

namespace kiv {
namespace {

TEST(TaggedRangeLists, ListsAreMadeOnDemandAtTheirFrequency)
{
    TaggedRangeLists tagged;
    EXPECT_THROW(tagged.getRangeList(2), TaggedRangeLists::NoRangeListOfType);
    tagged.sampleFrequency = 20;
    auto& bouts = tagged.getOrCreateRangeList(2);
    EXPECT_EQ(bouts.sampleFrequency, 20);
    test::insertAll(bouts, {{0, 9, RANGE_UPRIGHT_BOUT}});
    // Compares addresses: a second request must return the existing list, not a replacement.
    EXPECT_EQ(&tagged.getOrCreateRangeList(2), &bouts);
    EXPECT_EQ(tagged.getRangeList(2).count(), 1u);

    tagged.clear();
    EXPECT_THROW(tagged.getRangeList(2), TaggedRangeLists::NoRangeListOfType);
    EXPECT_TRUE(tagged.getOrCreateRangeList(2).empty());
}

}  // namespace
}  // namespace kiv
