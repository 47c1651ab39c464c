/*
 * Runs scripted recordings through the still-episode search and checks where the episodes lie and
 * how they are judged. Each case scripts stretches of movement and stillness; the shared test body
 * parses the recording, finds the episodes in its chunk list and then applies the three marking
 * passes. The finder holds an episode as a pair of chunk indices, so the test goes through those
 * chunks to get back to samples and minutes. A verdict must show both in the finder and in the
 * state of the chunks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/validate/StillEpisodeFinder.h"
#include "tests/core/validate/MoraRecordings.h"

namespace kiv {
namespace {

using emulator::Posture;
using test::kHour;
using test::kMinute;
using test::ScriptedRecording;

// Samples per second, shared by the recording, the finder and the conversion to minutes; they must
// agree or the expected times shift.
constexpr std::uint32_t kRate = 20;

struct Episode {
    double fromMinute;  // first sample's minute, to the nearest
    double minutes;     // span, to the nearest
    bool invalid;
};

struct FinderCase {
    // Also the suffix of the generated test's name, so it must be unique and without spaces.
    const char* name;
    std::function<void(ScriptedRecording&)> script;
    // Compared by index, in the finder's order; empty means that no episode may be found.
    std::vector<Episode> episodes;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes.
void PrintTo(const FinderCase& c, std::ostream* out) { *out << c.name; }

class StillEpisodes : public testing::TestWithParam<FinderCase> {};

TEST_P(StillEpisodes, AreFoundAndJudged)
{
    const FinderCase& c = GetParam();
    ScriptedRecording r;
    r.rate(kRate);
    c.script(r);
    test::TempFolder folder;
    const auto parser = r.parse(folder.str() + "/", "episodes");
    auto& chunks = static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection()).chunkList;

    StillEpisodeFinder finder;
    finder.configure(kRate);
    // The search fills the episode lists that the marking passes judge, so it has to come first.
    finder.findEpisodes(chunks);
    finder.markLongEpisodes(chunks);
    finder.markChainedEpisodes(chunks);
    finder.markEdgeEpisodes(chunks);

    // A wrong count must stop the test here, because the loop indexes the finder's lists by the
    // expected count.
    ASSERT_EQ(finder.episodeCount(), c.episodes.size());
    for (std::size_t k = 0; k < c.episodes.size(); ++k) {
        const std::uint32_t first = chunks.chunks[finder.episodeFirstChunks[k]]->startSample;
        const std::uint32_t last = chunks.chunks[finder.episodeLastChunks[k]]->lastSample();
        // The tolerance of 0.05 min is 3 s, or 60 samples.
        EXPECT_NEAR(first / (60.0 * kRate), c.episodes[k].fromMinute, 0.05) << "episode " << k;
        EXPECT_NEAR((last - first + 1) / (60.0 * kRate), c.episodes[k].minutes, 0.05) << "episode " << k;
        EXPECT_EQ(finder.invalidEpisodes[k], c.episodes[k].invalid) << "episode " << k;
        // The last chunk belongs to the episode. Comparing the two truth values also catches a
        // valid episode whose chunks were marked as non-wear.
        for (std::uint32_t i = finder.episodeFirstChunks[k]; i <= finder.episodeLastChunks[k]; ++i)
            EXPECT_EQ(chunks.chunks[i]->state == AccelChunk::kStateNonWear, c.episodes[k].invalid);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, StillEpisodes,
    testing::Values(
        FinderCase{"NineMinutesStartNothing",
                   [](ScriptedRecording& r) { r.walking(kMinute).sitting(9 * kMinute).walking(kMinute); },
                   {}},
        // Ten-minute stretches bridged by a short movement make one episode of about 20 min; a
        // movement longer than 10 s parts them into two too short to keep.
        FinderCase{"BridgedByNineSeconds",
                   [](ScriptedRecording& r) {
                       // 10 min + 9 s + 10 min = 20.15 min: the bridging movement counts towards
                       // the span.
                       r.walking(kMinute).sitting(10 * kMinute).walking(9).sitting(10 * kMinute).walking(kMinute);
                   },
                   {{1, 20.15, false}}},
        FinderCase{"PartedByTwelveSeconds",
                   [](ScriptedRecording& r) {
                       r.walking(kMinute).sitting(10 * kMinute).walking(12).sitting(10 * kMinute).walking(kMinute);
                   },
                   {}},
        FinderCase{"TwoHoursAtTheStartAreInvalid",
                   [](ScriptedRecording& r) { r.sitting(2 * kHour).walking(kMinute); },
                   {{0, 120, true}}},
        FinderCase{"TwoHoursAtTheEndAreInvalid",
                   [](ScriptedRecording& r) { r.walking(kMinute).sitting(2 * kHour); },
                   {{1, 120, true}}},
        FinderCase{"TwoHoursInTheMiddleAreNot",
                   [](ScriptedRecording& r) { r.walking(kMinute).sitting(2 * kHour).walking(kMinute); },
                   {{1, 120, false}}},
        // Invalidity spreads from a three-hour episode over gaps of up to 10 min, and on along
        // the chain.
        FinderCase{"ChainedToAThreeHourEpisode",
                   [](ScriptedRecording& r) {
                       // Starts add up as 1, 1 + 30 + 5 = 36, 36 + 20 + 5 = 61 and 61 + 180 + 15 =
                       // 256. The last gap of 15 min is too wide, so the fourth episode stays
                       // valid.
                       r.walking(kMinute).sitting(30 * kMinute).walking(5 * kMinute);
                       r.lying(Posture::LyingLeft, 20 * kMinute).walking(5 * kMinute);
                       r.nonWear(3 * kHour).walking(15 * kMinute).sitting(30 * kMinute).walking(kMinute);
                   },
                   {{1, 30, true}, {36, 20, true}, {61, 180, true}, {256, 30, false}}}),
    [](const testing::TestParamInfo<FinderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kiv
