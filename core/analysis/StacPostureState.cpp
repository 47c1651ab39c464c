/*
 * Splits a recording into sedentary and upright ranges from the x channel alone.
 * classifyStacPostures sets the levels, seeds the state from the first chunk and then turns each
 * chunk into x values: one mean for a compressed chunk, one filtered value a sample for an
 * uncompressed one. applyValue passes these through a two-level switch held in StacPostureState
 * and appends a range to the main list when the posture flips. Values must arrive in sample order,
 * and the levels must be set before a value is judged.
 */
#include "core/analysis/StacPostureState.h"

#include <cmath>
#include <vector>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/QuantileWindow.h"
#include "core/parse/AccelSectionSettings.h"
#include "core/parse/DataChunks/AccelChunk_Compressed.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {

namespace {

constexpr float kCosThirtyDegrees = 0.8660254f;
constexpr float kCosSixtyDegrees = 0.5f;

// The midpoint of the scale stands for 0 g, and x falls as the thigh turns upright. On a scale of
// 256 with a range of 2 g there are 64 counts to 1 g, so the two levels are 128 - 55 = 73 and 128
// - 32 = 96.
std::uint16_t levelBelowMidpoint(std::uint32_t fullScale, std::uint32_t countsPerG, float share)
{
    const auto offset = static_cast<std::int32_t>(std::round(static_cast<float>(countsPerG) * share));
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(fullScale / 2) - offset);
}

std::uint16_t meanX(const AccelChunk_Compressed& chunk)
{
    std::uint64_t sum = 0;
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < chunk.recordCount(); ++i) {
        // A record counts run + 1 times, so a run of 0 is still one sample.
        const std::uint64_t run = std::uint64_t{chunk.recordRun(i)} + 1;
        sum += chunk.recordSample(i)[0] * run;
        samples += run;
    }
    return samples == 0 ? chunk.referenceSample[0] : static_cast<std::uint16_t>(sum / samples);
}

void applyValue(StacPostureState& state, std::uint16_t x, std::uint32_t sample, KivRangeDataList_Fast& mainList)
{
    state.previousState = state.state;
    // A value on or between the two levels keeps the posture.
    if (state.state == RANGE_SEDENTARY && x < state.uprightEnterLevel)
        state.state = RANGE_UPRIGHT;
    else if (state.state == RANGE_UPRIGHT && x > state.uprightLeaveLevel)
        state.state = RANGE_SEDENTARY;
    // The closing range ends at the sample of the previous value, so segmentLast may move on only
    // after this. A compressed chunk that flips the posture thus starts the new range right after
    // the preceding value, although its own value carries the chunk's last sample.
    if (state.state != state.previousState) {
        mainList.appendRange(state.segmentFirst, state.segmentLast, static_cast<KivRangeType>(state.previousState));
        state.segmentFirst = state.segmentLast + 1;
    }
    state.segmentLast = sample;
}

std::vector<std::uint16_t> lowerQuartileOfX(const StacPostureState& state, const AccelChunk_Uncompressed& chunk)
{
    std::vector<std::uint16_t> x;
    std::vector<std::uint16_t> unusedY;
    std::vector<std::uint16_t> unusedZ;
    chunk.getChannels({true, false, false}, x, unusedY, unusedZ);
    // The window starts afresh for each chunk and is given half a second of samples as its length.
    QuantileWindow window;
    std::vector<std::uint16_t> filtered;
    slidingLowerQuartile(window, static_cast<std::uint32_t>(state.sampleRate / 2), x, filtered,
                         static_cast<std::uint32_t>(state.fullScale));
    return filtered;
}

}  // namespace

void setStacLevels(StacPostureState& state, const AccelSectionSettings& settings)
{
    const std::uint32_t fullScale = settings.isTenBit() ? 1024 : 256;
    // A range of 0 is taken as 1 to keep the division below defined.
    const std::uint32_t range = settings.rangeG == 0 ? 1 : settings.rangeG;
    const std::uint32_t countsPerG = fullScale / (2 * range);
    state.uprightEnterLevel = levelBelowMidpoint(fullScale, countsPerG, kCosThirtyDegrees);
    state.uprightLeaveLevel = levelBelowMidpoint(fullScale, countsPerG, kCosSixtyDegrees);
    state.sampleRate = static_cast<std::int32_t>(settings.sampleRate);
    state.fullScale = static_cast<std::int32_t>(fullScale);
}

void initStacPostureState(StacPostureState& state, const AccelChunk& firstChunk)
{
    // Seeding from the value that applyValue sees first keeps that value from flipping the posture
    // and closing a range at once.
    state.state = state.previousState = RANGE_SEDENTARY;
    state.segmentFirst = state.segmentLast = 0;
    std::uint16_t x = 0;
    if (firstChunk.isCompressed()) {
        x = meanX(static_cast<const AccelChunk_Compressed&>(firstChunk));
    } else {
        const auto filtered = lowerQuartileOfX(state, static_cast<const AccelChunk_Uncompressed&>(firstChunk));
        if (filtered.empty())
            return;
        x = filtered.front();
    }
    if (x < state.uprightEnterLevel)
        state.state = state.previousState = RANGE_UPRIGHT;
}

void classifyUncompressedChunk(StacPostureState& state, const AccelChunk_Uncompressed& chunk,
                               KivRangeDataList_Fast& mainList)
{
    const auto filtered = lowerQuartileOfX(state, chunk);
    for (std::size_t i = 0; i < filtered.size(); ++i)
        applyValue(state, filtered[i], chunk.startSample + static_cast<std::uint32_t>(i), mainList);
}

void classifyStacPostures(StacPostureState& state, const AccelDataChunkList& chunkList,
                          KivRangeDataList_Fast& mainList)
{
    if (chunkList.chunks.empty() ||
        static_cast<std::int64_t>(chunkList.settings.sampleRate) != std::int64_t{mainList.sampleFrequency})
        return;
    setStacLevels(state, chunkList.settings);
    initStacPostureState(state, *chunkList.chunks.front());
    for (const auto& chunk : chunkList.chunks) {
        if (chunk->getSampleCount() == 0)
            continue;
        if (chunk->isCompressed())
            applyValue(state, meanX(static_cast<const AccelChunk_Compressed&>(*chunk)), chunk->lastSample(), mainList);
        else
            classifyUncompressedChunk(state, static_cast<const AccelChunk_Uncompressed&>(*chunk), mainList);
    }
    // The last range is still open when the chunks run out.
    mainList.appendRange(state.segmentFirst, state.segmentLast, static_cast<KivRangeType>(state.state));
}

}  // namespace kiv
