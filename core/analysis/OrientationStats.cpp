/*
 * Sums how long each posture lasts in a sample interval and measures how often it changes. One
 * walk over the selected chunks adds their seconds to a posture code and opens a segment where the
 * pitch bin changes; a second walk over the inner chunks finds the minutes with a change. Both
 * depend on the chunk list's current selection, which is read once before being replaced.
 */
#include "core/analysis/OrientationStats.h"

#include <cstdlib>
#include <set>

#include "core/parse/DataChunks/AccelDataChunkList.h"

namespace kiv {

namespace {

constexpr double kHalfTurn = 3.14159265359;
constexpr std::int32_t kPostureCodes[] = {200, 150, 104, 105, 102, 103};

// A range the chunk list refuses becomes false here, so compute() ends with zero totals instead of
// an exception.
bool selectInterval(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    try {
        chunks.selectSampleRange(first, last);
    } catch (const AccelDataChunkList::InvalidChunkRangeSelection&) {
        return false;
    }
    return chunks.getSelectedChunkCount() > 0;
}

int distance(std::uint16_t a, std::uint16_t b)
{
    return std::abs(static_cast<int>(a) - static_cast<int>(b));
}

}  // namespace

// Roll segments 3 and 4 count as unchanged on the same half of the clock face but as changed
// across halves, while 3 and 3 never count as a roll change.
bool OrientationStats::postureChanged(const ChunkOrientation& from, const ChunkOrientation& to)
{
    const bool sameHemisphere = from.rollHemisphereFront == to.rollHemisphereFront;
    return (sameHemisphere && distance(from.rollSegment, to.rollSegment) > 1) ||
           (!sameHemisphere && from.rollSegment != to.rollSegment) || distance(from.pitchSegment, to.pitchSegment) > 1;
}

// Pitch is tested before roll, so a thigh near vertical is upright or upside down whatever its
// roll. Roll segments 4 to 9 leave the choice between back and front to the hemisphere.
std::int32_t OrientationStats::postureCode(const ChunkOrientation& o)
{
    if (o.pitchSegment == 1 || o.pitchSegment == 2)
        return 200;
    if (o.pitchSegment >= 11)
        return 150;
    if (o.rollSegment <= 3)
        return 102;
    if (o.rollSegment >= 10)
        return 103;
    return o.rollHemisphereFront == 0 ? 104 : 105;
}

void OrientationStats::compute(AccelDataChunkList& chunks, std::uint32_t first, std::uint32_t last)
{
    compressedSeconds.clear();
    uncompressedSeconds.clear();
    // Seeding the six codes keeps an entry in both maps for a posture that never occurs.
    for (const std::int32_t code : kPostureCodes) {
        compressedSeconds[code] = 0.0;
        uncompressedSeconds[code] = 0.0;
    }
    compressedTotalSeconds = uncompressedTotalSeconds = 0.0;
    orientationSegments.clear();
    changeRate = 0.0;
    if (chunks.getSelectedChunkCount() == 0)
        return;

    sampleRate = chunks.settings.sampleRate;
    // The earlier selection's first chunk, facing the other way, so that the first chunk of the
    // new interval always opens a segment.
    ChunkOrientation reference = chunks.getSelectedChunk(0).orientation;
    // Choosing the direction by sign keeps the roll within half a turn of zero: 1.0 becomes about
    // -2.14.
    reference.roll = reference.roll > 0 ? reference.roll - kHalfTurn : reference.roll + kHalfTurn;
    orientationToClockBin(reference);

    // A zero sample rate must stop here, since it divides the chunk lengths and the slot numbers
    // below.
    if (!selectInterval(chunks, first, last) || sampleRate == 0)
        return;
    const std::uint32_t selected = chunks.getSelectedChunkCount();
    for (std::uint32_t k = 0; k < selected; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        // The pitch bin alone opens a segment, keyed by the chunk's start sample; a change of roll
        // does not.
        if (chunk.orientation.pitchSegment != reference.pitchSegment) {
            orientationSegments[chunk.startSample] = OrientationSegment{chunk.orientation, 1.0f, {}};
            reference = chunk.orientation;
        }
        const double seconds = static_cast<double>(chunk.getSampleCount()) / sampleRate;
        const std::int32_t code = postureCode(chunk.orientation);
        if (chunk.isCompressed()) {
            compressedSeconds[code] += seconds;
            compressedTotalSeconds += seconds;
        } else {
            uncompressedSeconds[code] += seconds;
            uncompressedTotalSeconds += seconds;
        }
    }

    if (selected < 2)
        return;
    const AccelChunk& start = chunks.getSelectedChunk(1);
    const std::uint32_t s1 = start.startSample;
    std::uint64_t span = start.getSampleCount();
    ChunkOrientation previous = start.orientation;
    std::set<std::uint64_t> changedSlots;
    const std::uint64_t slotLength = 60ull * sampleRate;
    // The first and last selected chunks stay out of the change rate. With five selected, chunk 1
    // is the starting point and 2 and 3 are compared.
    for (std::uint32_t k = 2; k + 1 < selected; ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        span += chunk.getSampleCount();
        // Slots are minutes counted from chunk 1, and the set counts a minute once however many
        // changes it has. At 100 samples per second, a chunk 13000 samples later falls in slot 2.
        if (postureChanged(previous, chunk.orientation))
            changedSlots.insert((chunk.startSample - s1) / slotLength);
        previous = chunk.orientation;
    }
    // A started minute counts as a whole one: 13000 samples at that rate make 3 slots, so changes
    // in two of them give a rate of 2/3.
    const std::uint64_t slots = (span + slotLength - 1) / slotLength;
    if (slots > 0)
        changeRate = static_cast<double>(changedSlots.size()) / static_cast<double>(slots);
}

double OrientationStats::getCompressedChunkTotal(std::int32_t code) const
{
    const auto found = compressedSeconds.find(code);
    return found == compressedSeconds.end() ? 0.0 : found->second;
}

double OrientationStats::getUncompressedChunkTotal(std::int32_t code) const
{
    const auto found = uncompressedSeconds.find(code);
    return found == uncompressedSeconds.end() ? 0.0 : found->second;
}

}  // namespace kiv
