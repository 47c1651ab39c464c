// The range list against the simplest model of what it must hold: every sample painted with
// the type of the last range that covered it, then runs of one type joined into ranges.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/acceptTypesIn.h"
#include "tests/core/analysis/RangeListFixtures.h"

namespace kiv {
namespace {

using test::Span;
using test::spans;

constexpr std::uint32_t kSamples = 300;
// Marks a sample that no range has covered; it must differ from the types in kTypes.
constexpr std::int32_t kEmpty = -1;
// The order matters to the selection check below, which draws one type from the first three and
// one from the last two and so gets two different types.
const std::vector<KivRangeType> kTypes{RANGE_NON_WEAR, RANGE_SEDENTARY, RANGE_UPRIGHT, RANGE_STEPPING,
                                       RANGE_SEDENTARY_TO_UPRIGHT};

struct PaintedModel {
    // Parentheses give 300 elements of -1; braces would make a list of the two values instead.
    std::vector<std::int32_t> sampleTypes = std::vector<std::int32_t>(kSamples, kEmpty);

    // Both ends are inclusive and there is no bounds check, so s.last must stay below kSamples.
    void paint(const Span& s)
    {
        for (auto i = s.first; i <= s.last; ++i)
            sampleTypes[i] = s.type;
    }

    // Walks the samples from first to last and extends the latest span when it has the same type
    // and ends at the sample just before. Skipped samples leave the output untouched, so the check
    // on last + 1 is what breaks a run at a gap: 100, 100, empty, 100 gives 0 to 1 and 3 to 3. A
    // null filter accepts each type.
    std::vector<Span> joined(std::uint32_t first = 0, std::uint32_t last = kSamples - 1,
                             const std::set<KivRangeType>* only = nullptr) const
    {
        std::vector<Span> out;
        for (auto i = first; i <= last; ++i) {
            const auto t = sampleTypes[i];
            if (t == kEmpty || (only != nullptr && only->count(static_cast<KivRangeType>(t)) == 0))
                continue;
            if (!out.empty() && out.back().type == t && out.back().last + 1 == i)
                out.back().last = i;
            else
                out.push_back({i, i, t});
        }
        return out;
    }
};

// Draws from a seeded generator, so the seed printed with a failure brings back the same sequence
// in the same build.
class RandomRanges {
public:
    explicit RandomRanges(unsigned seed) : random_(seed) {}

    Span next()
    {
        // Mostly short ranges, some zero-length, now and then one across much of the list.
        const std::uint32_t length = pick(0, 9) == 0 ? pick(0, 150) : pick(0, 12);
        const std::uint32_t first = pick(0, kSamples - 1);
        // The end is cut to the last sample to keep paint() in bounds: first 295 with length 12
        // would reach 307 and becomes 299.
        return {first, std::min(first + length, kSamples - 1), kTypes[pick(0, kTypes.size() - 1)]};
    }

    // Both lo and hi can be drawn, hence the size() - 1 in callers that pick an index.
    std::uint32_t pick(std::size_t lo, std::size_t hi)
    {
        return static_cast<std::uint32_t>(std::uniform_int_distribution<std::size_t>(lo, hi)(random_));
    }

private:
    std::mt19937 random_;
};

TEST(KivRangeDataList_FastModel, InsertionsSelectionsAndReplacementsMatchThePaintedModel)
{
    // Must come before the first insertion, since a type without a registered class adds nothing
    // to a list.
    test::registerAllRangeTypes();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        RandomRanges random(seed);
        KivRangeDataList_Fast list;
        PaintedModel model;
        for (int step = 0; step < 500; ++step) {
            const Span s = random.next();
            list.addRange(s.first, s.last, static_cast<KivRangeType>(s.type));
            model.paint(s);
            // Comparing after each insertion names the step that went wrong; the assertion ends
            // the test because later steps would build on a list that already differs.
            ASSERT_EQ(spans(list), model.joined()) << "seed " << seed << " step " << step << " after " << s;

            if (step % 10 == 0) {
                const std::uint32_t first = random.pick(0, kSamples - 1);
                const std::uint32_t last = std::min<std::uint32_t>(first + random.pick(0, 80), kSamples - 1);
                const std::set<KivRangeType> only{kTypes[random.pick(0, 2)], kTypes[random.pick(3, 4)]};
                KivRangeDataList_Fast all, some;
                // The selection cuts ranges at both ends of the interval, which the model gets by
                // joining just the samples inside it.
                list.selectRanges(first, last, all, true);
                list.selectRanges(first, last, some, false, acceptTypesIn(only));
                ASSERT_EQ(spans(all), model.joined(first, last)) << "seed " << seed << " [" << first << ", " << last << "]";
                ASSERT_EQ(spans(some), model.joined(first, last, &only)) << "seed " << seed;
            }

            if (step % 25 == 24 && !list.empty()) {
                // Re-type every range with a chance of one in three, as a pass over the list would.
                KivRangeDataList_Fast retyped;
                // The list is left alone during this loop, so each replacement keeps the exact
                // bounds of an existing range. The ranges do not overlap, so the model can be
                // painted at once.
                for (const auto& r : list.ranges()) {
                    if (random.pick(0, 2) != 0)
                        continue;
                    const Span changed{r->firstSample, r->lastSample, kTypes[random.pick(0, kTypes.size() - 1)]};
                    retyped.appendRange(changed.first, changed.last, static_cast<KivRangeType>(changed.type));
                    model.paint(changed);
                }
                list.replaceRanges(retyped);
                ASSERT_EQ(spans(list), model.joined()) << "seed " << seed << " replace at step " << step;
            }

            if (step % 50 == 49) {
                KivRangeDataList_Fast other;
                for (int k = 0; k < 3; ++k) {
                    // The three ranges may overlap one another; addRange settles that within the
                    // other list before the merge.
                    const Span o = random.next();
                    other.addRange(o.first, o.last, static_cast<KivRangeType>(o.type));
                }
                // Painted before the merge because mergeRanges empties its source. The merged
                // ranges go over what the list held, as in a plain insertion.
                for (const auto& r : other.ranges())
                    model.paint({r->firstSample, r->lastSample, r->type});
                list.mergeRanges(other);
                ASSERT_EQ(spans(list), model.joined()) << "seed " << seed << " merge at step " << step;
            }
        }
    }
}

}  // namespace
}  // namespace kiv
