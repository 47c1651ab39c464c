#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/analysis/RiseSitTimesV2.h"
#include "core/analysis/RiseTransitionV2.h"
#include "core/analysis/registerPostAnalysisTypes.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/ui/KivFileManager.h"
#include "tests/core/analysis/AnalysedRecording.h"

namespace kiv::test {
namespace {

constexpr std::uint32_t kRate = 20;

// The first sample-by-sample chunk of the list, with its entries replaced by `entries`.
AccelChunk_Uncompressed& onlyEntries(AccelDataChunkList& chunks,
                                     const std::map<std::uint32_t, PostureTransition>& entries)
{
    AccelChunk_Uncompressed* found = nullptr;
    for (auto& chunk : chunks.chunks) {
        auto* samples = dynamic_cast<AccelChunk_Uncompressed*>(chunk.get());
        if (samples == nullptr)
            continue;
        samples->postureTransitions.clear();
        if (found == nullptr)
            found = samples;
    }
    EXPECT_NE(found, nullptr);
    for (const auto& [offset, entry] : entries)
        found->postureTransitions[found->startSample + offset] = entry;
    return *found;
}

TEST(RiseSitTimesV2, RisesAndSitsAreTheChangesIntoAndOutOfUpright)
{
    struct Case {
        const char* what;
        std::int32_t from;
        std::int32_t to;
        std::int32_t changed;
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {"seated to upright", 3, 5, 1, {TransitionV2::kRise}},
        {"half-way to upright", 4, 5, 1, {}},
        {"upright to seated", 5, 3, 1, {TransitionV2::kSit}},
        {"upright to half-way", 5, 4, 1, {}},
        {"an entry that marks no change", 3, 5, 0, {}},
        {"lying to seated", 1, 3, 1, {}},
    };
    ScriptedRecording r;
    r.rate(kRate).walking(kMinute);
    AnalysedRecording a(r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onlyEntries(a.section().chunkList, {{10, {c.changed, c.from, c.to}}});
        RiseSitTimesV2 riseSit;
        riseSit.detectTransitions(a.section().chunkList);
        std::vector<std::int32_t> kinds;
        for (const auto& [sample, transition] : riseSit.getTransitions()) {
            kinds.push_back(transition->kind);
            EXPECT_EQ(transition->fromClass, c.from);
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(RiseSitTimesV2, TransitionsOnOneSampleKeepTheFirst)
{
    // Seated throughout: no sample of either segment passes the rise threshold, so both
    // transitions fall on sample 0.
    ScriptedRecording r;
    r.rate(kRate).moving(kMinute, ScriptedRecording::Posture::LyingBack, 0.3, 1.0, 0.02);
    AnalysedRecording a(r);
    onlyEntries(a.section().chunkList, {{10, {1, 3, 5}}, {200, {1, 2, 5}}});
    RiseSitTimesV2 riseSit;
    riseSit.detectTransitions(a.section().chunkList);
    ASSERT_EQ(riseSit.getTransitions().size(), 1u);
    const TransitionV2& kept = *riseSit.getTransitions().at(0);
    EXPECT_EQ(kept.fromClass, 3);
    EXPECT_EQ(kept.time, riseSit.getStart());
    // Nothing crossed, so there is no crossing time: the export leaves such a transition out.
    EXPECT_EQ(kept.transitionTime, 0.0f);
}

TEST(RiseSitTimesV2, ARiseIsPinnedDatedAndJudgedByWhatFollows)
{
    ScriptedRecording r;
    r.rate(kRate).startingAt({2026, 3, 2, 8, 0, 0}).sitting(3).walking(2).standing(kMinute);
    AnalysedRecording a(r);
    AccelDataChunkList& chunks = a.section().chunkList;
    const DateTime start = a.parser->getHeader().startDateTime;

    RiseTransitionV2 rise;
    rise.evaluate(chunks, start, 0, chunks.totalSamples - 1);
    // Three seconds in, a second's smoothing either side.
    EXPECT_NEAR(rise.transitionSample, 3 * kRate, kRate);
    EXPECT_EQ(rise.windowFirst, 0u);
    EXPECT_EQ(rise.windowLast, rise.transitionSample + 6 * kRate);
    DateTime expected = start;
    expected.addSeconds(static_cast<int>(rise.transitionSample / kRate));
    EXPECT_EQ(rise.time, expected);
    EXPECT_TRUE(rise.valid);
    // The window, cut at the recording's start, has a value for each of its samples: level while
    // seated, upright once standing.
    ASSERT_EQ(rise.windowValues.size(), rise.windowLast - rise.windowFirst + 1);
    EXPECT_NEAR(rise.windowValues.front(), 900, 100);
    EXPECT_NEAR(rise.windowValues.back(), 0, 100);
    EXPECT_GT(rise.transitionTime, 0.1f);

    // Still at 50 degrees within six seconds of the rise: the wearer never stood up straight.
    bool tilted = false;
    for (auto& chunk : chunks.chunks) {
        if (chunk->isCompressed() && chunk->startSample > rise.transitionSample &&
            chunk->startSample <= rise.windowLast) {
            chunk->orientation.pitch = 50.0 * 3.14159265359 / 180.0;
            tilted = true;
        }
    }
    ASSERT_TRUE(tilted);
    RiseTransitionV2 again;
    again.evaluate(chunks, start, 0, chunks.totalSamples - 1);
    EXPECT_FALSE(again.valid);
}

TEST(RiseSitTimesV2, TransitionsAppearOnlyWhenTheAnalysedRecordingRunsItsPostAnalysesAgain)
{
    // Swaying while seated and while standing keeps the samples either side of each rise and sit
    // one by one, so that the changes of pitch class lie inside the sample-by-sample chunks.
    using Posture = ScriptedRecording::Posture;
    ScriptedRecording r;
    r.rate(kRate).sitting(10 * kMinute);
    r.swaying(10, Posture::LyingBack).swaying(10, Posture::Upright).standing(10 * kMinute);
    r.swaying(10, Posture::Upright).swaying(10, Posture::LyingBack).sitting(10 * kMinute);
    TempFolder folder;
    r.write(folder.str() + "/", "risesit");
    registerPostAnalysisTypes();
    KivFileManager files;
    files.addPostAnalysis(RiseSitTimesV2::kKey);
    const FileHandle handle = files.addFile(folder.str() + "/", "risesit", ".datx");
    files.parseValidateAnalyse(handle, "STAC", files.getDefaultParameters());
    KivAnalyser& analyser = files.getAnalyser(handle);
    ASSERT_TRUE(analyser.isAnalysed());
    auto& riseSit = dynamic_cast<RiseSitTimesV2&>(analyser.getPostAnalysis(RiseSitTimesV2::kKey));
    // The analyser marks the recording analysed only after its post-analyses have run.
    EXPECT_TRUE(riseSit.getTransitions().empty());
    EXPECT_TRUE(riseSit.enabled);

    analyser.runAnalysis(files.getParser(handle), files.getValidator(handle), "STAC", files.getDefaultParameters());
    EXPECT_FALSE(riseSit.enabled);
    EXPECT_EQ(riseSit.getWindowLength(), 6 * kRate);
    std::vector<std::int32_t> kinds;
    for (const auto& [sample, transition] : riseSit.getTransitions())
        kinds.push_back(transition->kind);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), TransitionV2::kRise);
    EXPECT_EQ(kinds.back(), TransitionV2::kSit);
    const TransitionV2& firstRise = *riseSit.getTransitions().begin()->second;
    EXPECT_NEAR(firstRise.transitionSample, (10 * 60 + 10) * kRate, 2 * kRate);
    EXPECT_TRUE(firstRise.valid);
}

}  // namespace
}  // namespace kiv::test
