/*
 * Checks the posture code of a single chunk and the orientation and stillness statistics taken
 * over spans of samples. The statistics run on scripted recordings that are written to a temporary
 * folder and parsed again, so the chunks come from the real parser. Spans are inclusive raw sample
 * numbers at 20 per second. The stillness count of long movements adds up over calls, so an object
 * is reused only where that is the point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/analysis/OrientationStats.h"
#include "core/analysis/StillnessStats.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/TempFolder.h"

namespace kiv {
namespace {

using test::kMinute;

TEST(OrientationStatsTest, PostureCodesFollowPitchThenClockThenHemisphere)
{
    struct Case {
        std::uint16_t pitch;
        std::uint16_t clock;
        std::uint32_t front;
        std::int32_t code;
    };
    // Pitch decides first: 1 and 2 give 200, 11 and 12 give 150, whatever the rest says. At pitch
    // 6 the clock comes next, so clock 10 gives 103, while clock 9 falls through to the hemisphere
    // and gives 105.
    const Case cases[] = {{1, 5, 1, 200}, {2, 0, 0, 200}, {11, 5, 0, 150}, {12, 11, 1, 150}, {6, 3, 0, 102},
                          {6, 10, 1, 103}, {6, 5, 0, 104}, {6, 9, 1, 105}};
    for (const Case& c : cases) {
        ChunkOrientation o;
        o.pitchSegment = c.pitch;
        o.rollSegment = c.clock;
        o.rollHemisphereFront = c.front;
        EXPECT_EQ(OrientationStats::postureCode(o), c.code) << c.pitch << " " << c.clock << " " << c.front;
    }
}

// Ten minutes seated, ten minutes walking, ten minutes seated, at 20 samples per second.
class StatsOnARecording : public testing::Test {
protected:
    StatsOnARecording()
    {
        test::ScriptedRecording r;
        r.rate(20).sitting(10 * kMinute).walking(10 * kMinute).sitting(10 * kMinute);
        parser = r.parse(folder.str() + "/", "stats");
        chunks = &static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection()).chunkList;
    }

    static constexpr std::uint32_t kMinuteSamples = 1200;
    // Declared before the parser, so the folder is destroyed after it. The chunk pointer refers
    // into the parser's data section and owns nothing.
    test::TempFolder folder;
    std::unique_ptr<DatxFileParser> parser;
    AccelDataChunkList* chunks = nullptr;
};

TEST_F(StatsOnARecording, SeatedStretchesAreCompressedSecondsOfTheBackFace)
{
    // A selection of 11 samples is left on the shared list on purpose: compute must choose its own
    // span, or the 8 minutes expected below could not come out.
    chunks->selectSampleRange(0, 10);
    OrientationStats orientation;
    orientation.compute(*chunks, kMinuteSamples, 9 * kMinuteSamples - 1);
    // Every posture code has an entry even when no time was spent in it, so readers can look codes
    // up without checking first.
    for (const std::int32_t code : {200, 150, 104, 105, 102, 103}) {
        EXPECT_EQ(orientation.compressedSeconds.count(code), 1u) << code;
        EXPECT_EQ(orientation.uncompressedSeconds.count(code), 1u) << code;
    }
    EXPECT_NEAR(orientation.compressedTotalSeconds + orientation.uncompressedTotalSeconds, 8 * kMinute, 1e-6);
    EXPECT_GT(orientation.getCompressedChunkTotal(104), 7 * kMinute);
    EXPECT_EQ(orientation.changeRate, 0.0);

    StillnessStats stillness;
    stillness.compute(*chunks, kMinuteSamples, 9 * kMinuteSamples - 1);
    EXPECT_GT(stillness.meanStillSeconds, 0.0);
    EXPECT_LE(stillness.meanStillSeconds, StillnessStats::kLongestMeanStillSeconds);
    EXPECT_EQ(stillness.longMovementCount, 0u);
}

TEST_F(StatsOnARecording, WalkingHasNoStillStretchAndLongMovementAccumulates)
{
    StillnessStats walking;
    walking.compute(*chunks, 12 * kMinuteSamples, 18 * kMinuteSamples);
    // With no still stretch there is nothing to average, and the mean is NaN rather than 0;
    // callers must test for it.
    EXPECT_TRUE(std::isnan(walking.meanStillSeconds));
    EXPECT_GT(walking.medianAbsSumDiff15s, 0u);

    StillnessStats across;
    across.compute(*chunks, 0, 30 * kMinuteSamples - 1);
    const std::uint32_t once = across.longMovementCount;
    EXPECT_GE(once, 1u);
    // A second compute on the same object adds to the count instead of starting over, hence
    // exactly twice the first value.
    across.compute(*chunks, 0, 30 * kMinuteSamples - 1);
    EXPECT_EQ(across.longMovementCount, 2 * once);

    OrientationStats none;
    chunks->selectSampleRange(0, 10);
    // The span starts at minute 40 of a 30-minute recording, so both totals stay 0.
    none.compute(*chunks, 40 * kMinuteSamples, 41 * kMinuteSamples);
    EXPECT_EQ(none.compressedTotalSeconds + none.uncompressedTotalSeconds, 0.0);
}

TEST(StillnessStatsTest, MovementBetweenTwoMinutesAndHalfAMinuteCountsOnlyBetweenLikePostures)
{
    // The logger's chunks of movement end one sample short of the scripted seconds.
    test::TempFolder folder;
    test::ScriptedRecording r;
    // Two minutes between like postures counts; half a minute never does; two minutes between
    // seated and lying on the side does not; over two minutes always counts.
    r.rate(20).sitting(300).walking(120).sitting(300);
    r.walking(30).sitting(300);
    // One sample short makes this walk 119.95 s, just under two minutes, so the postures on either
    // side still decide.
    r.walking(120).lying(test::ScriptedRecording::Posture::LyingLeft, 300);
    r.walking(150).sitting(300);
    auto parser = r.parse(folder.str() + "/", "moves");
    auto& chunks = static_cast<DatxDataSection_Accelerometer&>(parser->getDataSection()).chunkList;
    StillnessStats stats;
    stats.compute(chunks, 0, chunks.totalSamples - 1);
    // The two counted are the first 120 s walk and the 150 s walk, the latter despite its unlike
    // postures.
    EXPECT_EQ(stats.longMovementCount, 2u);
}

}  // namespace
}  // namespace kiv
