/*
 * Checks the range list operation by operation with small, hand-worked lists. Most tests fill a
 * list through insertAll, call one operation and compare the complete content as spans of first
 * sample, last sample and type, so leftovers and wrong joins show up as well. Insertion, selection
 * and replacement run from case tables; the other tests look at errors, step events, sample rates
 * and which object ends up in which list. Two rules run through the expected values: sample
 * numbers are inclusive at both ends, and on overlap the range inserted later wins.
 */
#include "core/analysis/KivRangeDataList_Fast.h"

#include <gtest/gtest.h>

#include <set>

#include "core/analysis/KivRangeData_Default.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/acceptTypesIn.h"
#include "tests/core/analysis/RangeListFixtures.h"

namespace kiv {
namespace {

using test::insertAll;
using test::Span;
using test::spans;

// The spans go in from left to right, so a later one overrides an earlier one; expected is the
// complete list afterwards.
struct InsertCase {
    const char* name;
    std::vector<Span> inserted;
    std::vector<Span> expected;
};

class InsertRange : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertRange, ResolvesOverlapsAndJoinsSameType)
{
    KivRangeDataList_Fast list;
    insertAll(list, GetParam().inserted);
    EXPECT_EQ(spans(list), GetParam().expected);
}

// Ends are inclusive, so 0 to 99 touches 100 to 149 and they join, while 0 to 9 and 11 to 20 leave
// sample 10 free and stay apart. In OtherTypeInsideSplits, 50 to 59 cuts 0 to 149 into 0 to 49 and
// 60 to 149. TopOfSampleRange ends at the largest 32-bit number, where last + 1 would wrap to 0.
// GoogleTest builds test names from the case names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertRange,
    testing::Values(
        InsertCase{"TouchingSameTypeJoins", {{0, 99, 100}, {100, 149, 100}}, {{0, 149, 100}}},
        InsertCase{"OtherTypeInsideSplits",
                   {{0, 99, 100}, {100, 149, 100}, {50, 59, 200}},
                   {{0, 49, 100}, {50, 59, 200}, {60, 149, 100}}},
        InsertCase{"SameTypeInsideChangesNothing", {{0, 99, 100}, {20, 29, 100}}, {{0, 99, 100}}},
        InsertCase{"RangesInsideAreRemoved", {{20, 30, 100}, {40, 50, 202}, {10, 90, 200}}, {{10, 90, 200}}},
        InsertCase{"ZeroLengthAtFirstSampleTakesIt", {{5, 9, 100}, {5, 5, 400}}, {{5, 5, 400}, {6, 9, 100}}},
        InsertCase{"GapKeepsBoth", {{0, 9, 100}, {11, 20, 100}}, {{0, 9, 100}, {11, 20, 100}}},
        InsertCase{"BeforeEverythingCutsFirst", {{10, 20, 100}, {0, 12, 200}}, {{0, 12, 200}, {13, 20, 100}}},
        InsertCase{"CoversExactlyReplaces", {{10, 20, 100}, {10, 20, 200}}, {{10, 20, 200}}},
        InsertCase{"BridgesTwoOfItsType",
                   {{0, 9, 100}, {10, 19, 200}, {20, 29, 100}, {10, 19, 100}},
                   {{0, 29, 100}}},
        InsertCase{"StartOfOtherTypeJoinsPredecessor",
                   {{0, 9, 100}, {10, 19, 200}, {10, 14, 100}},
                   {{0, 14, 100}, {15, 19, 200}}},
        // The range the new one covers exactly goes, and the one after it joins the new one.
        InsertCase{"CoveredRangeGoesAndNextOfItsTypeJoins",
                   {{61, 63, 202}, {64, 68, 3}, {69, 69, 202}, {70, 73, 200}, {64, 69, 200}},
                   {{61, 63, 202}, {64, 73, 200}}},
        InsertCase{"OverlapsTailOfOtherType", {{0, 9, 100}, {5, 14, 200}}, {{0, 4, 100}, {5, 14, 200}}},
        InsertCase{"TopOfSampleRange",
                   {{0xFFFFFFF0u, 0xFFFFFFFFu, 100}, {0xFFFFFFF5u, 0xFFFFFFFFu, 200}},
                   {{0xFFFFFFF0u, 0xFFFFFFF4u, 100}, {0xFFFFFFF5u, 0xFFFFFFFFu, 200}}}),
    [](const auto& info) { return info.param.name; });

TEST(KivRangeDataList_Fast, TypeWithoutClassAddsNothing)
{
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 9, 100}});
    // Types 4 and 5 have no range class. Both ways of adding report this by returning false, not
    // by throwing, and the list keeps its one range.
    EXPECT_FALSE(list.addRange(20, 30, static_cast<KivRangeType>(4)));
    EXPECT_FALSE(list.appendRange(20, 30, static_cast<KivRangeType>(5)));
    EXPECT_EQ(spans(list), (std::vector<Span>{{0, 9, 100}}));
}

TEST(KivRangeDataList_Fast, RangeEndingBeforeItStartsIsRefused)
{
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 20, 100}});
    EXPECT_THROW(list.addRange(10, 5, RANGE_UPRIGHT), SampleRange::InvalidSampleNumber);
    // The fields are set directly so that insertRange itself meets an inverted range, without
    // going through addRange.
    auto inverted = std::make_unique<KivRangeData_Default>(RANGE_UPRIGHT);
    inverted->firstSample = 10;
    inverted->lastSample = 5;
    EXPECT_THROW(list.insertRange(std::move(inverted)), SampleRange::InvalidSampleNumber);
    // Samples 5 to 10 lie inside the existing range, so a cut made before the refusal would show
    // here.
    EXPECT_EQ(spans(list), (std::vector<Span>{{0, 20, 100}}));
}

TEST(KivRangeDataList_Fast, SplitTailIsACopyWithItsOwnStepEvents)
{
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 99, 202}});
    // This reference stays valid across the split because the original object remains in the list
    // as the head; the address check below relies on that.
    auto& stepping = dynamic_cast<KivRangeData_Stepping&>(list.range(0));
    // One event for each part of the coming split: 10 before the new range, 55 under it and 80
    // behind it.
    for (std::uint32_t s : {10u, 55u, 80u})
        stepping.steps[s] = StepEvent{s, 3, 1.5f, 9};
    // Leaves 0 to 49, 50 to 59 and 60 to 99. The head keeps event 10, the tail gets event 80, and
    // 55 belongs to neither.
    list.addRange(50, 59, RANGE_UPRIGHT);

    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(&list.range(0), &stepping);
    EXPECT_EQ(stepping.steps.size(), 1u);
    const auto& tail = dynamic_cast<const KivRangeData_Stepping&>(list.range(2));
    ASSERT_EQ(tail.steps.size(), 1u);
    EXPECT_EQ(tail.steps.at(80).level, 3);
    // The copied event keeps its level of 3, but its amplitude is 0 rather than the 1.5 of the
    // original.
    EXPECT_EQ(tail.steps.at(80).amplitude, 0);
}

TEST(KivRangeDataList_Fast, FindRangeIndex)
{
    KivRangeDataList_Fast list;
    // An empty list throws as a gap does; there is no index that means "not found".
    EXPECT_THROW(list.findRangeIndex(0), KivRangeDataList_Fast::RangeDoesntExist);
    insertAll(list, {{5, 9, 100}, {10, 19, 200}, {30, 30, 400}, {40, 49, 100}});
    EXPECT_EQ(list.findRangeIndex(5), 0u);
    EXPECT_EQ(list.findRangeIndex(9), 0u);
    EXPECT_EQ(list.findRangeIndex(10), 1u);
    EXPECT_EQ(list.findRangeIndex(30), 2u);
    EXPECT_EQ(list.findRangeIndex(49), 3u);
    // Covers the samples before the first range, on both edges of the two inner gaps, and after
    // the last range, or next to them.
    for (std::uint32_t gap : {0u, 4u, 20u, 29u, 31u, 50u})
        EXPECT_THROW(list.findRangeIndex(gap), KivRangeDataList_Fast::RangeDoesntExist) << gap;
}

// The interval from first to last is inclusive, so 5 to 5 selects one sample.
struct SelectCase {
    const char* name;
    std::vector<Span> list;
    std::uint32_t first;
    std::uint32_t last;
    std::vector<Span> expected;
};

class SelectRanges : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectRanges, CopiesOverlappingRangesCutToTheInterval)
{
    KivRangeDataList_Fast list;
    list.sampleFrequency = 20;
    insertAll(list, GetParam().list);
    KivRangeDataList_Fast out;
    out.addRange(1000, 1001, RANGE_SEDENTARY);  // replaced by the selection
    list.selectRanges(GetParam().first, GetParam().last, out, true);
    EXPECT_EQ(spans(out), GetParam().expected);
    // The cuts must be made on copies. For this comparison the case's list has to be in order and
    // already joined, because insertAll would otherwise store something different from the table.
    EXPECT_EQ(spans(list), GetParam().list) << "the source is unchanged";
}

// An interval whose last sample lies before its first selects nothing and does not throw, unlike
// an insertion. In AcrossSeveral, 5 to 33 cuts just the outer ranges, to 5 to 9 and 31 to 33, and
// keeps the gap at sample 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectRanges,
    testing::Values(SelectCase{"InsideOne", {{0, 9, 100}}, 5, 5, {{5, 5, 100}}},
                    SelectCase{"InGap", {{0, 9, 100}, {21, 30, 200}}, 10, 20, {}},
                    SelectCase{"LastBeforeFirst", {{0, 9, 100}}, 6, 5, {}},
                    SelectCase{"AcrossSeveral",
                               {{0, 9, 100}, {10, 19, 200}, {21, 30, 100}, {31, 40, 202}},
                               5, 33,
                               {{5, 9, 100}, {10, 19, 200}, {21, 30, 100}, {31, 33, 202}}},
                    SelectCase{"EndsAtAStart", {{0, 9, 100}, {10, 19, 200}}, 3, 10, {{3, 9, 100}, {10, 10, 200}}},
                    SelectCase{"SingleSampleAtAStart", {{0, 9, 100}, {10, 19, 200}}, 10, 10, {{10, 10, 200}}},
                    SelectCase{"StartsInGap", {{0, 9, 100}, {15, 19, 200}}, 12, 30, {{15, 19, 200}}},
                    SelectCase{"WholeList", {{0, 9, 100}, {10, 19, 200}}, 0, 19, {{0, 9, 100}, {10, 19, 200}}}),
    [](const auto& info) { return info.param.name; });

TEST(KivRangeDataList_Fast, SelectionKeepsFrequencyAndFiltersTypes)
{
    KivRangeDataList_Fast list;
    list.sampleFrequency = 20;
    insertAll(list, {{0, 9, 100}, {10, 19, 200}, {20, 29, 202}});
    KivRangeDataList_Fast out;
    const std::set<KivRangeType> wanted{RANGE_SEDENTARY, RANGE_STEPPING};
    // Upright, 10 to 19, is filtered out, and its samples stay empty instead of being filled by
    // the neighbours.
    list.selectRanges(5, 25, out, false, acceptTypesIn(wanted));
    // A new list does not start at 20, so this value must have come from the source.
    EXPECT_EQ(out.sampleFrequency, 20);
    EXPECT_EQ(spans(out), (std::vector<Span>{{5, 9, 100}, {20, 25, 202}}));
}

TEST(KivRangeDataList_Fast, SelectionOfSteppingKeepsOnlyEventsInside)
{
    KivRangeDataList_Fast list;
    insertAll(list, {{0, 99, 202}});
    auto& source = dynamic_cast<KivRangeData_Stepping&>(list.range(0));
    for (std::uint32_t s : {5u, 20u, 40u, 60u})
        source.steps[s] = StepEvent{s, 2, 0.5f, 7};

    KivRangeDataList_Fast withAttributes;
    // Of the events at 5, 20, 40 and 60, the interval 10 to 50 holds 20 and 40.
    list.selectRanges(10, 50, withAttributes, true);
    const auto& copy = dynamic_cast<const KivRangeData_Stepping&>(withAttributes.range(0));
    std::vector<std::uint32_t> kept;
    for (const auto& [s, event] : copy.steps)
        kept.push_back(s);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{20, 40}));

    KivRangeDataList_Fast withoutAttributes;
    // Without attributes the stepping range is still selected, but it comes without events.
    list.selectRanges(10, 50, withoutAttributes, false);
    EXPECT_TRUE(dynamic_cast<const KivRangeData_Stepping&>(withoutAttributes.range(0)).steps.empty());
    EXPECT_EQ(source.steps.size(), 4u) << "the source keeps its events";
}

TEST(KivRangeDataList_Fast, MergeRanges)
{
    KivRangeDataList_Fast list;
    insertAll(list, {{100, 199, 100}});

    KivRangeDataList_Fast otherFrequency;
    // The other list keeps its default rate. Sample numbers at two rates mean different times, so
    // the merge is refused and neither list changes.
    otherFrequency.sampleFrequency = 20;
    insertAll(otherFrequency, {{0, 9, 200}});
    list.mergeRanges(otherFrequency);
    EXPECT_EQ(spans(list), (std::vector<Span>{{100, 199, 100}}));
    EXPECT_EQ(otherFrequency.count(), 1u) << "a list at another frequency keeps its ranges";

    KivRangeDataList_Fast before, after, overlapping;
    insertAll(before, {{0, 9, 200}, {20, 29, 100}});
    insertAll(after, {{300, 309, 202}});
    insertAll(overlapping, {{195, 204, 200}, {250, 260, 100}});
    list.mergeRanges(before);
    list.mergeRanges(after);
    // Merged last so that 195 to 204 meets a range already in place: 100 to 199 is cut to end at
    // 194, while 250 to 260 drops into the gap before 300.
    list.mergeRanges(overlapping);
    EXPECT_EQ(spans(list), (std::vector<Span>{{0, 9, 200},
                                              {20, 29, 100},
                                              {100, 194, 100},
                                              {195, 204, 200},
                                              {250, 260, 100},
                                              {300, 309, 202}}));
    // A merge that is carried out empties its source, unlike the refused one above.
    EXPECT_TRUE(before.empty());
    EXPECT_TRUE(after.empty());
    EXPECT_TRUE(overlapping.empty());
}

TEST(KivRangeDataList_Fast, AddCopiesLeavesTheSourceAndTakesItsFrequency)
{
    KivRangeDataList_Fast list, other;
    insertAll(list, {{10, 19, 100}});
    other.sampleFrequency = 20;
    insertAll(other, {{15, 24, 200}, {40, 49, 100}});
    // Unlike mergeRanges, this accepts a list at another rate and takes that rate over, although
    // the list already holds a range.
    list.addCopies(other);
    EXPECT_EQ(list.sampleFrequency, 20);
    EXPECT_EQ(spans(list), (std::vector<Span>{{10, 14, 100}, {15, 24, 200}, {40, 49, 100}}));
    EXPECT_EQ(spans(other), (std::vector<Span>{{15, 24, 200}, {40, 49, 100}}));
    // Both are the span 15 to 24, but they must be separate objects, so that changing one list
    // does not alter the other.
    EXPECT_NE(&list.range(1), &other.range(0));
}

// Asks whether the argument lies after the list, with at least one free sample between them: after
// 0 to 9, a start at 10 fails and 11 passes. Two empty lists give true, but an empty argument
// against a filled list gives false.
TEST(KivRangeDataList_Fast, LiesAfter)
{
    KivRangeDataList_Fast list, other, empty;
    EXPECT_TRUE(list.liesAfter(other));
    insertAll(list, {{0, 9, 100}});
    insertAll(other, {{10, 19, 100}});
    EXPECT_FALSE(list.liesAfter(other)) << "touching is not after";
    // Without this, 11 to 19 would fall inside the old 10 to 19 of the same type and change
    // nothing.
    other.clear();
    insertAll(other, {{11, 19, 100}});
    EXPECT_TRUE(list.liesAfter(other));
    EXPECT_FALSE(list.liesAfter(empty));
}

// In the cases with a filled list, each replacement has exactly the bounds of one range in it.
struct ReplaceCase {
    const char* name;
    std::vector<Span> list;
    std::vector<Span> replacements;
    std::vector<Span> expected;
};

class ReplaceRanges : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceRanges, RetypesAndJoinsNeighbours)
{
    KivRangeDataList_Fast list, other;
    insertAll(list, GetParam().list);
    // In ChainOfOneType, addRange would join the touching 10 to 19 and 20 to 29 into one range
    // that matches no single range in the list.
    for (const auto& s : GetParam().replacements)
        other.appendRange(s.first, s.last, static_cast<KivRangeType>(s.type));
    list.replaceRanges(other);
    EXPECT_EQ(spans(list), GetParam().expected);
    EXPECT_TRUE(other.empty());
}

// In Several, 40 to 49 becomes 200 and joins 30 to 39 into 30 to 49, while 10 to 19 stays alone.
// In NeighbourRetypedNext, 10 to 19 becomes 202 while 20 to 29 still is 202; joining them at once
// would give 10 to 29 and lose the bounds the second replacement needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceRanges,
    testing::Values(
        ReplaceCase{"IntoEmptyList", {}, {{0, 9, 100}}, {{0, 9, 100}}},
        ReplaceCase{"Alone", {{0, 9, 100}, {10, 19, 200}, {20, 29, 100}}, {{10, 19, 202}},
                    {{0, 9, 100}, {10, 19, 202}, {20, 29, 100}}},
        ReplaceCase{"JoinsBothSides", {{0, 9, 100}, {10, 19, 200}, {20, 29, 100}}, {{10, 19, 100}}, {{0, 29, 100}}},
        ReplaceCase{"Several",
                    {{0, 9, 100}, {10, 19, 200}, {20, 29, 100}, {30, 39, 200}, {40, 49, 202}},
                    {{10, 19, 202}, {40, 49, 200}},
                    {{0, 9, 100}, {10, 19, 202}, {20, 29, 100}, {30, 49, 200}}},
        ReplaceCase{"ChainOfOneType",
                    {{0, 9, 100}, {10, 19, 200}, {20, 29, 202}},
                    {{10, 19, 100}, {20, 29, 100}},
                    {{0, 29, 100}}},
        // The neighbour that the next replacement re-types must not be joined before it is.
        ReplaceCase{"NeighbourRetypedNext",
                    {{0, 9, 100}, {10, 19, 200}, {20, 29, 202}},
                    {{10, 19, 202}, {20, 29, 300}},
                    {{0, 9, 100}, {10, 19, 202}, {20, 29, 300}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kiv
