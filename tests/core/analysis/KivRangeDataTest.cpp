/*
 * Pins down how range objects are created, joined, copied, re-typed, split, assigned, read from
 * XML and trimmed. Most ranges come from the type registry through one helper, which registers the
 * types first; the others are added to a KivRangeDataList_Fast, which joins or splits them. A
 * range has both a type number and a C++ class, and many checks turn on which of the two decides
 * what is carried over. Step events get nonzero values, so that a copied field can be told from a
 * default.
 */
#include "core/analysis/KivRangeData.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <utility>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Default.h"
#include "core/analysis/KivRangeData_DynamicData.h"
#include "core/analysis/KivRangeData_PostureSegment.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/KivRangeData_Stillness.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/UprightRangeData.h"
#include "tests/core/analysis/RangeListFixtures.h"

namespace kiv {
namespace {

// Registration runs on each call, so a test needs no set-up of its own and repeated registration
// has to be harmless. Bounds are inclusive: the defaults give a range of the single sample 0.
std::unique_ptr<KivRangeData> make(KivRangeType type, std::uint32_t first = 0, std::uint32_t last = 0)
{
    test::registerAllRangeTypes();
    auto range = createFromRegistry(getRangeDataRegistry(), type);
    range->firstSample = first;
    range->lastSample = last;
    return range;
}

// A reference cast throws std::bad_cast when the object has another class, so a wrong class ends
// the test instead of reading foreign members. The result refers into the range and is valid only
// while its owner lives.
template <typename Range>
Range& as(const std::unique_ptr<KivRangeData>& range)
{
    return dynamic_cast<Range&>(*range);
}

std::vector<std::uint32_t> stepSamples(const KivRangeData& range)
{
    std::vector<std::uint32_t> out;
    for (const auto& [s, event] : dynamic_cast<const KivRangeData_Stepping&>(range).steps)
        out.push_back(s);
    return out;
}

void addSteps(KivRangeData& range, std::initializer_list<std::uint32_t> samples)
{
    for (auto s : samples)
        dynamic_cast<KivRangeData_Stepping&>(range).steps[s] = StepEvent{s, 4, 2.0f, 11};
}

TEST(KivRangeData, CreatorsGiveEachTypeItsClassWithDefaults)
{
    EXPECT_NE(dynamic_cast<KivRangeData_Default*>(make(RANGE_NON_WEAR).get()), nullptr);
    EXPECT_NE(dynamic_cast<KivRangeData_Sedentary*>(make(RANGE_SECONDARY_LYING).get()), nullptr);
    EXPECT_NE(dynamic_cast<UprightRangeData*>(make(RANGE_UPRIGHT_BOUT).get()), nullptr);
    EXPECT_NE(dynamic_cast<KivRangeData_Stepping*>(make(RANGE_CYCLING).get()), nullptr);
    EXPECT_NE(dynamic_cast<KivRangeData_TimeInBed*>(make(RANGE_TIME_IN_BED).get()), nullptr);

    // The range needs a named owner here: with a temporary in the loop header, the range would be
    // destroyed before the first pass and the loop would read freed memory.
    const auto dynamic = make(RANGE_DYNAMIC_DATA);
    for (float v : as<KivRangeData_DynamicData>(dynamic).dynamicValues)
        EXPECT_EQ(v, 999.0f);
    EXPECT_EQ(as<KivRangeData_Stillness>(make(RANGE_STILLNESS)).orientationType, RANGE_LYING_BACK);
    const auto segment = make(RANGE_POSTURE_SEGMENT);
    EXPECT_EQ(as<KivRangeData_PostureSegment>(segment).segmentValues,
              (std::array<std::uint16_t, 5>{1, 1, 0, 0, 0}));

    const auto stepping = make(RANGE_STEPPING);
    EXPECT_FALSE(stepping->flag);
    EXPECT_TRUE(make(RANGE_UPRIGHT)->flag);
    EXPECT_EQ(stepping->type, RANGE_STEPPING);
    EXPECT_EQ(stepping->absSumDiff->factor, 1.0f);
}

// Ranges 0-9 and 10-19 touch and have one type, so the list joins them. The staying range keeps
// full events for 2 and 8, while 12 and 18 arrive as bare sample keys with level and amplitude 0.
TEST(KivRangeData, JoiningSteppingKeepsSamplesOnly)
{
    test::registerAllRangeTypes();
    KivRangeDataList_Fast list;
    list.addRange(0, 9, RANGE_STEPPING);
    addSteps(list.range(0), {2, 8});
    auto next = make(RANGE_STEPPING, 10, 19);
    addSteps(*next, {12, 18});
    list.insertRange(std::move(next));

    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(stepSamples(list.range(0)), (std::vector<std::uint32_t>{2, 8, 12, 18}));
    const auto& steps = dynamic_cast<const KivRangeData_Stepping&>(list.range(0)).steps;
    EXPECT_EQ(steps.at(8).level, 4) << "the staying range keeps its own events";
    EXPECT_EQ(steps.at(12).level, 0);
    EXPECT_EQ(steps.at(12).amplitude, 0);

    // Cycling uses the same class as stepping, yet joining behaves differently: the incoming step
    // at 12 is dropped and only the staying range's step at 2 remains. The type number therefore
    // matters here, not just the class.
    KivRangeDataList_Fast cycling;
    cycling.addRange(0, 9, RANGE_CYCLING);
    addSteps(cycling.range(0), {2});
    auto more = make(RANGE_CYCLING, 10, 19);
    addSteps(*more, {12});
    cycling.insertRange(std::move(more));
    EXPECT_EQ(stepSamples(cycling.range(0)), (std::vector<std::uint32_t>{2}));
}

// Each class decides what a clone carries, and the blocks below fix that choice one class at a
// time. A field that is not carried must show its default, which is why the sources are set to
// other values first.
TEST(KivRangeData, CopyRulesPerClass)
{
    const auto stepping = make(RANGE_STEPPING, 0, 99);
    addSteps(*stepping, {10, 50});
    stepping->absSumDiff->sum = 77;
    const auto steppingCopy = cloneRange(*stepping, true);
    const auto& copiedSteps = as<KivRangeData_Stepping>(steppingCopy).steps;
    EXPECT_EQ(copiedSteps.at(50).level, 4);
    EXPECT_EQ(copiedSteps.at(50).rate, 2.0f);
    // Cloning keeps more than joining does: level 4 and rate 2.0 survive, but amplitude still
    // returns to 0.
    EXPECT_EQ(copiedSteps.at(50).amplitude, 0);
    EXPECT_EQ(steppingCopy->absSumDiff->sum, 0) << "stepping copies no base attributes";

    const auto still = make(RANGE_STILLNESS, 0, 9);
    still->absSumDiff->sum = 5;
    still->absSumDiff->factor = 3.0f;
    still->segmentStats().list0.push_back(1);
    as<KivRangeData_Stillness>(still).orientationType = RANGE_LYING_LEFT;
    const auto stillCopy = cloneRange(*still, true);
    EXPECT_EQ(stillCopy->absSumDiff->sum, 0);
    EXPECT_EQ(stillCopy->absSumDiff->factor, 1.0f);
    EXPECT_TRUE(stillCopy->segmentStats().list0.empty());
    EXPECT_EQ(as<KivRangeData_Stillness>(stillCopy).orientationType, RANGE_LYING_LEFT);

    // Sedentary is the class here that takes its base attributes and segment statistics along. The
    // exception is userDefined, which falls back to false in the clone.
    const auto sedentary = make(RANGE_SEDENTARY, 0, 9);
    auto& s = as<KivRangeData_Sedentary>(sedentary);
    s.userDefined = true;
    s.candidateRank = 2;
    s.chosenForBed = true;
    s.stillnessStats.longMovementCount = 3;
    s.orientationStats.compressedSeconds[RANGE_LYING_BACK] = 60.0;
    sedentary->absSumDiff->sum = 9;
    sedentary->segmentStats().block[72] = 6;
    const auto sedentaryCopy = cloneRange(*sedentary, true);
    const auto& c = as<KivRangeData_Sedentary>(sedentaryCopy);
    EXPECT_FALSE(c.userDefined);
    EXPECT_EQ(c.candidateRank, 2);
    EXPECT_TRUE(c.chosenForBed);
    EXPECT_EQ(c.stillnessStats.longMovementCount, 3u);
    EXPECT_EQ(c.orientationStats.compressedSeconds.at(RANGE_LYING_BACK), 60.0);
    EXPECT_EQ(sedentaryCopy->absSumDiff->sum, 9);
    // Reading through a const reference selects the const access, which must also work on the
    // stillness clone below, where nothing was written and 0 is expected.
    EXPECT_EQ(std::as_const(*sedentaryCopy).segmentStats().block[72], 6);
    EXPECT_EQ(std::as_const(*cloneRange(*still, true)).segmentStats().block[72], 0);

    const auto upright = make(RANGE_UPRIGHT, 0, 9);
    upright->absSumDiff->sum = 4;
    EXPECT_EQ(cloneRange(*upright, true)->absSumDiff->sum, 0) << "plain ranges keep fresh attributes";

    // The second argument of cloneRange decides whether mainBout is carried: true keeps it, false
    // leaves the default.
    const auto bed = make(RANGE_TIME_IN_BED, 0, 9);
    as<KivRangeData_TimeInBed>(bed).mainBout = true;
    EXPECT_TRUE(as<KivRangeData_TimeInBed>(cloneRange(*bed, true)).mainBout);
    EXPECT_FALSE(as<KivRangeData_TimeInBed>(cloneRange(*bed, false)).mainBout);
}

// A range whose type number was changed in place keeps its class: attributes of the class
// its new type stands for must not be read from it.
TEST(KivRangeData, RetypedRangesAreReadByTheirClass)
{
    test::registerAllRangeTypes();
    KivRangeDataList_Fast list;
    list.addRange(0, 9, RANGE_STEPPING);
    auto retyped = make(RANGE_UPRIGHT, 10, 19);
    // The list joins by type number, so this upright object merges with the stepping range before
    // it. It has no steps to hand over, and the join must notice that from its class.
    retyped->type = RANGE_STEPPING;
    list.insertRange(std::move(retyped));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(stepSamples(list.range(0)).empty());

    // The clone is built from the type number, so it is a real sedentary object although its
    // source is not. With nothing to copy from, candidateRank stays 0.
    const auto plain = make(RANGE_UPRIGHT, 0, 9);
    plain->type = RANGE_SEDENTARY;
    const auto copy = cloneRange(*plain, true);
    EXPECT_EQ(copy->type, RANGE_SEDENTARY);
    EXPECT_EQ(as<KivRangeData_Sedentary>(copy).candidateRank, 0);

    // Re-typed to a type without a class, a range can still be split.
    KivRangeDataList_Fast split;
    split.addRange(0, 99, RANGE_UPRIGHT);
    split.range(0).type = static_cast<KivRangeType>(4);
    // Inserting 40-49 in the middle of 0-99 needs a second object for the tail 50-99. Both
    // remaining pieces must keep type 4.
    split.addRange(40, 49, RANGE_SEDENTARY);
    EXPECT_EQ(test::spans(split), (std::vector<test::Span>{{0, 39, 4}, {40, 49, 100}, {50, 99, 4}}));
}

TEST(KivRangeData, CopyAssignmentMakesAttributesOfItsOwn)
{
    // Assignment through the base takes over type, bounds and attribute values, while the target's
    // class stays sedentary. The attributes are copied into an object of the target's own, so the
    // pointers differ.
    const auto source = make(RANGE_UPRIGHT, 3, 7);
    source->absSumDiff->sum = 12;
    const auto target = make(RANGE_SEDENTARY);
    *target = *source;
    EXPECT_EQ(target->type, RANGE_UPRIGHT);
    EXPECT_EQ(target->lastSample, 7u);
    EXPECT_EQ(target->absSumDiff->sum, 12);
    EXPECT_NE(target->absSumDiff.get(), source->absSumDiff.get());
    *target = *target;
    // Self-assignment must not release the attributes before reading them; the sum of 12 has to
    // survive.
    EXPECT_EQ(target->absSumDiff->sum, 12);
}

TEST(KivRangeData, SteppingXml)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<r><st s="5"/><st s="abc"/><st s="20"/><x s="7"/><st s="-3"/><st s="4294967295"/><st/></r>)"),
              tinyxml2::XML_SUCCESS);
    // Only samples inside the inclusive bounds 0-19 are kept, so 20 and 4294967295 drop out, and
    // the x element is ignored. The unreadable and missing values all become 0 and collapse into
    // one key.
    const auto range = make(RANGE_STEPPING, 0, 19);
    range->readXml(*document.RootElement());
    EXPECT_EQ(stepSamples(*range), (std::vector<std::uint32_t>{0, 5})) << "missing or unreadable reads as 0";

    // Starting at 1 shuts out the zeros. It also shows that -3 does not wrap to 4294967293, which
    // these bounds would admit, and that the largest 32-bit sample is still accepted.
    const auto wide = make(RANGE_STEPPING, 1, 0xFFFFFFFFu);
    wide->readXml(*document.RootElement());
    EXPECT_EQ(stepSamples(*wide), (std::vector<std::uint32_t>{5, 20, 0xFFFFFFFFu}));

    tinyxml2::XMLDocument out;
    auto* root = out.NewElement("r");
    out.InsertFirstChild(root);
    wide->writeXml(*root);
    tinyxml2::XMLPrinter printer(nullptr, true);
    out.Print(&printer);
    EXPECT_STREQ(printer.CStr(), R"(<r><st s="5"/><st s="20"/><st s="4294967295"/></r>)");
}

TEST(KivRangeData, DynamicDataTrimsItsParallelSubRanges)
{
    const auto range = make(RANGE_DYNAMIC_DATA, 0, 99);
    auto& d = as<KivRangeData_DynamicData>(range);
    // The lists are parallel: index i in each describes the same sub-range, so every trim has to
    // drop or keep the same positions in all of them.
    d.subRangeFirsts = {0, 20, 50};
    d.subRangeLasts = {9, 39, 99};
    d.subRangeAttributes.resize(3);
    d.subRangeAttributes[1].values[0] = 7;
    d.subRangeValues = {1, 2, 3};

    // 25 lies inside 20-39, so that sub-range now starts at 25, and 0-9 disappears. The marker 7,
    // set at index 1, must move to the front with its sub-range.
    range->trimBefore(25);
    EXPECT_EQ(d.subRangeFirsts, (std::vector<std::uint32_t>{25, 50}));
    EXPECT_EQ(d.subRangeValues, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(d.subRangeAttributes.front().values[0], 7);

    range->trimAfter(60);
    EXPECT_EQ(d.subRangeLasts, (std::vector<std::uint32_t>{39, 60}));
    range->trimAfter(45);  // in no sub-range
    EXPECT_EQ(d.subRangeLasts.size(), 2u);
    // 30 cuts 25-39 down to 25-30 and removes the later sub-range that starts at 50, leaving one
    // entry in each list.
    range->trimAfter(30);
    EXPECT_EQ(d.subRangeFirsts, (std::vector<std::uint32_t>{25}));
    EXPECT_EQ(d.subRangeLasts, (std::vector<std::uint32_t>{30}));
    EXPECT_EQ(d.subRangeAttributes.size(), 1u);
    EXPECT_EQ(d.subRangeValues.size(), 1u);

    d.subRangeValues.clear();  // lists of uneven length must not be read past their end
    range->trimBefore(200);
    EXPECT_TRUE(d.subRangeFirsts.empty());
    EXPECT_TRUE(d.subRangeAttributes.empty());
}

}  // namespace
}  // namespace kiv
