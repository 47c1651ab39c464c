/*
 * Pins a posture change to one sample, judges whether the posture around it was settled and
 * measures how long the change took. The search over the given segment sets transitionSample, the
 * window is built around that sample, and the validity check and the measurement then read the
 * window, so the order matters. Search and measurement work on smoothed pitch, while the validity
 * check uses the orientations and posture classes stored with the chunks.
 */
#include "core/analysis/TransitionV2.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/parse/DataChunks/AccelChunk_Uncompressed.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/parse/DataChunks/CentredMovingAverage.h"
#include "core/parse/DataChunks/ChunkOrientation.h"

namespace kiv {

void TransitionV2::evaluate(AccelDataChunkList& chunks, const DateTime& start, std::uint32_t first,
                            std::uint32_t last)
{
    findTransitionSample(chunks, first, last);
    segmentFirst = first;
    segmentLast = last;
    const std::uint32_t rate = chunks.settings.sampleRate;
    const std::uint64_t window = std::uint64_t{kWindowSeconds} * rate;
    // Compared before subtracting, so the unsigned start cannot wrap. At 100 samples a second, a
    // transition at sample 1000 gives a window starting at 400, and one at 250 gives a window
    // starting at 0.
    windowFirst = window < transitionSample ? static_cast<std::uint32_t>(transitionSample - window) : 0;
    const std::uint64_t lastSample = chunks.totalSamples == 0 ? 0 : chunks.totalSamples - 1;
    windowLast = static_cast<std::uint32_t>(std::min(lastSample, transitionSample + window));
    checkValidity(chunks);
    measure(chunks);
    time = start;
    // Integer division keeps whole seconds: sample 1050 at 100 a second adds 10. A zero rate
    // leaves the start time as it is.
    if (rate > 0)
        time.addSeconds(static_cast<int>(transitionSample / rate));
}

namespace {

// The pitch in degrees of every sample of [first, last], each axis smoothed over one second
// either side, which steadies the pitch of a swinging thigh.
std::vector<double> smoothedPitches(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    chunks.selectSampleRange(first, last);
    std::vector<std::uint16_t> x;
    std::vector<std::uint16_t> y;
    std::vector<std::uint16_t> z;
    chunks.getChannels(x, y, z);
    const std::uint32_t halfWindow = chunks.settings.sampleRate;
    std::vector<std::uint16_t> sx;
    std::vector<std::uint16_t> sy;
    std::vector<std::uint16_t> sz;
    centredMovingAverage(halfWindow, x, sx);
    centredMovingAverage(halfWindow, y, sy);
    centredMovingAverage(halfWindow, z, sz);
    const std::size_t n = std::min({sx.size(), sy.size(), sz.size()});
    const double rangeG = chunks.settings.rangeG;
    const double fullScale = chunks.settings.fullScale();
    std::vector<double> pitches(n);
    for (std::size_t i = 0; i < n; ++i)
        pitches[i] = radiansToDegrees(calculatePitchRoll(rangeG, fullScale, AccelSample{sx[i], sy[i], sz[i]}).first);
    return pitches;
}

}  // namespace

// The first passing sample wins, and index 0 of the pitches stands for sample first. If none
// passes, transitionSample keeps the value it had.
void TransitionV2::findTransitionSample(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    const std::vector<double> pitches = smoothedPitches(chunks, first, last);
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        if (isPastThreshold(pitches[i])) {
            transitionSample = first + static_cast<std::uint32_t>(i);
            return;
        }
    }
}

void TransitionV2::measure(AccelDataChunkList& chunks)
{
    windowValues.clear();
    transitionTime = 0.0f;
    const std::uint32_t rate = chunks.settings.sampleRate;
    // Also protects the unsigned subtractions below, which would wrap for a transition outside the
    // window. Returning here leaves no window values and a time of 0.
    if (rate == 0 || windowLast < windowFirst || transitionSample < windowFirst || transitionSample > windowLast)
        return;
    // Smoothed around the whole window, not the searched segment alone, so that the crossing can
    // be followed back before the segment's start; the smoothing reaches a second beyond the
    // window where the recording allows, so that the window's edge values are not edge averages.
    const std::uint32_t from = windowFirst > rate ? windowFirst - rate : 0;
    const std::uint64_t lastSample = chunks.totalSamples == 0 ? 0 : chunks.totalSamples - 1;
    const auto to = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{windowLast} + rate, lastSample));
    const std::vector<double> around = smoothedPitches(chunks, from, to);
    // With a window from 400 to 1600 and a rate of 100, from is 300, so 100 leading pitches are
    // dropped and 1201 kept.
    const std::size_t skipped = windowFirst - from;
    const std::size_t count = std::size_t{windowLast} - windowFirst + 1;
    if (around.size() < skipped + count)
        return;
    const std::vector<double> pitches(around.begin() + static_cast<std::ptrdiff_t>(skipped),
                                      around.begin() + static_cast<std::ptrdiff_t>(skipped + count));
    windowValues.reserve(pitches.size());
    for (const double pitch : pitches)
        windowValues.push_back(static_cast<std::int32_t>(std::lround((90.0 - pitch) * 10.0)));
    const std::size_t at = transitionSample - windowFirst;
    // Still in the class the transition leaves: seated before a rise, upright before a sit.
    const auto leaving = [this](double pitch) {
        return kind == kRise ? pitch < kSeatedDegrees : pitch > kUprightDegrees;
    };
    // Walks back from the sample before the transition; the decrement inside the test ends the
    // loop after index 0 without wrapping. With the transition at index 600 and the nearest
    // leaving sample at 520, 80 samples at 100 a second give 0.8 seconds.
    for (std::size_t i = at; i-- > 0;) {
        if (leaving(pitches[i])) {
            transitionTime = static_cast<float>(at - i) / static_cast<float>(rate);
            return;
        }
    }
}

// Can clear valid but never sets it back to true, and both loops stop at the first failure.
void TransitionV2::checkValidity(AccelDataChunkList& chunks)
{
    chunks.selectSampleRange(windowFirst, windowLast);
    const std::uint32_t t = transitionSample;
    for (std::uint32_t k = 0; k < chunks.getSelectedChunkCount() && valid; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        const std::uint32_t count = chunk.getSampleCount();
        const std::uint32_t end = count == 0 ? 0 : chunk.startSample + count - 1;
        if (chunk.isCompressed()) {
            // One orientation covers the whole compressed chunk, so a chunk holding the transition
            // sample itself is tested by neither condition.
            const double pitch = radiansToDegrees(chunk.orientation.pitch);
            // Still before the transition means seated for a rise; still after it, standing.
            if ((end < t && pitch > kUprightDegrees) || (chunk.startSample > t && pitch < kUprightDegrees))
                valid = false;
            continue;
        }
        const auto& entries = static_cast<const AccelChunk_Uncompressed&>(chunk).postureTransitions;
        for (auto it = entries.begin(); it != entries.end() && valid; ++it) {
            const std::uint32_t segmentStart = std::max(it->first, chunk.startSample);
            if (segmentStart > end)
                continue;
            const auto next = std::next(it);
            // An entry reaches to the next one's key, or to the chunk's end if it is the last.
            // With t at 200, an entry from 100 to 200 fits neither branch below and is not judged.
            const std::uint32_t h = next == entries.end() ? end : next->first;
            const std::int32_t from = it->second.fromClass;
            const std::int32_t to = it->second.toClass;
            if (h < t) {
                // Upright or half-way before the transition: the wearer was not settled.
                valid = from != kUprightClass && to != kUprightClass && from != kBetweenClass && to != kBetweenClass;
            } else if (segmentStart > t) {
                valid = from == kUprightClass && to == kUprightClass;
            }
        }
    }
}

}  // namespace kiv
