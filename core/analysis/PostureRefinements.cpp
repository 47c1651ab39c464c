/*
 * Corrects posture ranges with evidence from the raw accelerometer samples and from statistics
 * held by the ranges. Still upright time becomes sedentary, long stepping with raised step levels
 * becomes cycling, and long sedentary time with steady vibration becomes seated transport. The
 * cycling check builds on a chain: step levels are assigned first, their histogram then yields a
 * reference level, and strides are compared with it. Range samples are converted to raw samples by
 * the ratio of the two rates. Reading raw data replaces the selection held by the section's chunk
 * list.
 */
#include "core/analysis/PostureRefinements.h"

#include <algorithm>

#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/StepLevelHistogram.h"
#include "core/parse/DatxDataSection_Accelerometer.h"

namespace kiv {

namespace {

constexpr double kStillShare = 0.8;
constexpr double kVerticalShare = 0.9;
constexpr float kCyclingMarginPerG = 0.234375f;
constexpr std::uint32_t kCyclingSeconds = 60;
constexpr std::uint32_t kSeatedTransportSeconds = 300;

// A list without a positive frequency counts as one sample per second, which keeps the divisor in
// rawRatio() above zero.
std::uint32_t listFrequency(const KivRangeDataList_Fast& list)
{
    return list.sampleFrequency > 0 ? static_cast<std::uint32_t>(list.sampleFrequency) : 1u;
}

// Raw samples per list sample.
std::uint32_t rawRatio(const DatxDataSection_Accelerometer& section, const KivRangeDataList_Fast& list)
{
    // Whole division: raw data at 100 per second and a list at 10 give 10 raw samples for one list
    // sample.
    return section.chunkList.settings.sampleRate / listFrequency(list);
}

// Selects raw samples [first, min(last, the recording's last)]; false when the range starts
// beyond the recording and there is nothing to select.
bool selectRaw(AccelDataChunkList& chunks, std::uint64_t first, std::uint64_t last)
{
    // Zero is tested first because subtracting one from an unsigned zero would wrap and let any
    // start through.
    if (chunks.totalSamples == 0 || first > chunks.totalSamples - 1)
        return false;
    last = std::min<std::uint64_t>(last, chunks.totalSamples - 1);
    if (last < first)
        return false;
    chunks.selectSampleRange(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
    return chunks.getSelectedChunkCount() > 0;
}

// Compressed chunks count as still. Of 1000 samples, 850 compressed and 500 vertical pass with
// shares of 0.85 and 0.5; with 950 vertical the range stays upright, since the thigh then points
// down as in quiet standing.
bool isStill(DatxDataSection_Accelerometer& section, const KivRangeData& range, std::uint32_t ratio)
{
    AccelDataChunkList& chunks = section.chunkList;
    if (!selectRaw(chunks, std::uint64_t{range.firstSample} * ratio, std::uint64_t{range.lastSample} * ratio))
        return false;
    std::uint64_t still = 0;
    std::uint64_t vertical = 0;
    std::uint64_t other = 0;
    for (std::uint32_t k = 0; k < chunks.getSelectedChunkCount(); ++k) {
        const AccelChunk& chunk = chunks.getSelectedChunk(k);
        const std::uint32_t samples = chunk.getSampleCount();
        if (chunk.isCompressed())
            still += samples;
        // A pitch above 60 degrees: the thigh hangs straight down.
        if (chunk.orientation.pitchSegment == 1 || chunk.orientation.pitchSegment == 2)
            vertical += samples;
        else
            other += samples;
    }
    const std::uint64_t total = vertical + other;
    // With no samples the shares below would divide zero by zero.
    if (total == 0)
        return false;
    return static_cast<double>(still) / static_cast<double>(total) > kStillShare &&
           static_cast<double>(vertical) / static_cast<double>(total) < kVerticalShare;
}

}  // namespace

std::uint32_t countsPerG(const DatxDataSection_Accelerometer& section)
{
    // The scale spans the range on both sides of zero, hence the factor of two: 1024 codes over
    // plus and minus 8 g give 64 per g. A range of 0 is treated as 1 to avoid dividing by zero.
    const std::uint32_t range = std::max<std::uint32_t>(section.settings.rangeG, 1);
    return section.settings.fullScale() / (2 * range);
}

std::uint32_t midpointCode(const DatxDataSection_Accelerometer& section)
{
    // The middle code stands for zero g: half of 1024 codes at ten bits, otherwise half of 256.
    return section.settings.isTenBit() ? 512 : 128;
}

void reclassifyStillUpright(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list)
{
    if (section.settings.axes != 3 || list.empty())
        return;
    const std::uint32_t ratio = rawRatio(section, list);
    // Changes gather in a list of their own, so the neighbour tests in the loop see the ranges as
    // they were on entry.
    KivRangeDataList_Fast sedentary;
    sedentary.sampleFrequency = list.sampleFrequency;
    const auto stepping = [&](std::size_t i) { return list.range(i).type == RANGE_STEPPING; };
    for (std::size_t i = 0; i < list.count(); ++i) {
        const KivRangeData& range = list.range(i);
        // Standing between strides is part of walking, however still.
        if (range.type != RANGE_UPRIGHT || (i > 0 && stepping(i - 1)) || (i + 1 < list.count() && stepping(i + 1)))
            continue;
        if (isStill(section, range, ratio))
            sedentary.appendRange(range.firstSample, range.lastSample, RANGE_SEDENTARY);
    }
    list.mergeRanges(sedentary);
}

// Gives a step the middle z value of the raw samples since the previous step, or since the start
// of the range for the first one. Steps that cannot be served keep the level they had.
void assignStepZLevels(DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list)
{
    AccelDataChunkList& chunks = section.chunkList;
    const std::uint32_t ratio = rawRatio(section, list);
    std::vector<std::uint16_t> unused;
    std::vector<std::uint16_t> z;
    for (std::size_t i = 0; i < list.count(); ++i) {
        auto* range = dynamic_cast<KivRangeData_Stepping*>(&list.range(i));
        if (range == nullptr || range->type != RANGE_STEPPING || range->steps.empty())
            continue;
        const std::uint64_t first = std::uint64_t{range->firstSample} * ratio;
        // The end takes in the whole last list sample: at a ratio of 10, range samples 20 to 29
        // cover raw samples 200 to 299.
        if (!selectRaw(chunks, first, (std::uint64_t{range->lastSample} + 1) * ratio - 1))
            continue;
        z.clear();
        chunks.extractChannels({false, false, true}, chunks.selectedSampleCount, unused, unused, z);
        std::size_t t = 0;
        for (auto& [sample, step] : range->steps) {
            // Offsets count from the start of the range, as `z` does. At a ratio of 10, a step at
            // sample 23 of a range starting at 20 has offset 30, and the clamp stops a step near
            // the end from pointing past the extracted data.
            const std::size_t o =
                std::min<std::size_t>(static_cast<std::size_t>(sample - range->firstSample) * ratio, z.size());
            if (o < t)
                continue;
            // The element just past the middle of the samples since the previous step; with one
            // sample that is the next sample, which the first step of a range never reaches.
            const std::size_t position = t + (o - t + 1) / 2;
            if (position >= z.size())
                break;
            // Partial sorting is enough to put the middle value in place. It reorders just the
            // samples between the two steps, so those from `o` on are still in time order for the
            // next one. When the position equals `o`, the value is read without sorting.
            if (position < o)
                std::nth_element(z.begin() + static_cast<std::ptrdiff_t>(t),
                                 z.begin() + static_cast<std::ptrdiff_t>(position),
                                 z.begin() + static_cast<std::ptrdiff_t>(o));
            step.level = z[position];
            t = o;
        }
    }
}

// Counts are added to those the histogram already holds, while its peak maximum and reference
// start afresh. Only ranges still typed as stepping contribute, so ranges already re-typed as
// cycling are left out.
void buildStepLevelHistogram(StepLevelHistogram& histogram, const KivRangeDataList_Fast& list,
                             std::uint32_t countsPerG, std::uint32_t midpoint)
{
    for (const auto& r : list.ranges()) {
        const auto* range = dynamic_cast<const KivRangeData_Stepping*>(r.get());
        if (range == nullptr || range->type != RANGE_STEPPING)
            continue;
        for (const auto& [sample, step] : range->steps)
            ++histogram.levelCounts[step.level];
    }
    histogram.peakCountMaximum = 0;
    std::vector<std::uint16_t> peaks;
    std::uint16_t previousLevel = 0;
    std::uint32_t previousCount = 0;
    bool rising = true;
    for (const auto& [level, count] : histogram.levelCounts) {
        // Neighbours are the levels present in the histogram, however far apart. Counts of 2, 5, 5
        // and 1 at levels 100 to 103 give one peak, at 101, found when 102 fails to rise.
        if (previousCount < count) {
            rising = true;
        } else if (rising) {
            // A plateau peaks at its first level; the last level is never a peak.
            peaks.push_back(previousLevel);
            histogram.peakCountMaximum = std::max(histogram.peakCountMaximum, static_cast<std::int32_t>(previousCount));
            rising = false;
        }
        previousLevel = level;
        previousCount = count;
    }
    selectReferenceLevel(histogram, peaks, countsPerG, midpoint);
}

// Picks the highest peak within half a g of the midpoint. Without one, the midpoint itself is the
// reference, with a count of 0.
void selectReferenceLevel(StepLevelHistogram& histogram, const std::vector<std::uint16_t>& peaks,
                          std::uint32_t countsPerG, std::uint32_t midpoint)
{
    histogram.referenceLevel = static_cast<std::int32_t>(midpoint);
    histogram.referenceCount = 0;
    // Signed 64-bit bounds cannot wrap below zero. At 64 counts per g and a midpoint of 512,
    // levels 480 to 544 qualify, both ends included.
    const std::int64_t low = std::int64_t{midpoint} - countsPerG / 2;
    const std::int64_t high = std::int64_t{midpoint} + countsPerG / 2;
    for (const std::uint16_t peak : peaks) {
        if (peak < low || peak > high)
            continue;
        const auto found = histogram.levelCounts.find(peak);
        const std::int64_t count = found == histogram.levelCounts.end() ? 0 : found->second;
        // The strict comparison lets the first of equally high peaks win.
        if (count > histogram.referenceCount) {
            histogram.referenceLevel = peak;
            histogram.referenceCount = static_cast<std::int32_t>(count);
        }
    }
}

// Needs the step levels and the reference level in place beforehand. A range that passes changes
// its type but stays the same object, so its steps are kept.
void detectCycling(const DatxDataSection_Accelerometer& section, KivRangeDataList_Fast& list,
                   std::int32_t referenceLevel)
{
    // At 64 counts per g the margin is 15, so with a reference of 512 a step has to lie above 527.
    const auto margin = static_cast<std::uint16_t>(static_cast<float>(countsPerG(section)) * kCyclingMarginPerG);
    const std::int64_t threshold = std::int64_t{referenceLevel} + margin;
    const std::uint64_t minimumLength = std::uint64_t{listFrequency(list)} * kCyclingSeconds;
    for (std::size_t i = 0; i < list.count(); ++i) {
        auto* range = dynamic_cast<KivRangeData_Stepping*>(&list.range(i));
        // The length must exceed a minute: at 10 list samples per second, 600 samples are too few
        // and 601 are enough.
        if (range == nullptr || range->type != RANGE_STEPPING || range->steps.empty() ||
            std::uint64_t{range->lastSample} - range->firstSample + 1 <= minimumLength)
            continue;
        std::size_t above = 0;
        for (const auto& [sample, step] : range->steps)
            if (step.level > threshold)
                ++above;
        // Pedalling keeps the thigh near level: most strides sit well above the walking level.
        if (static_cast<float>(above) / static_cast<float>(range->steps.size()) > 0.5f)
            range->type = RANGE_CYCLING;
    }
}

// Works on the statistics stored in sedentary ranges, so these must be computed first. The range
// has to last more than five minutes, which is over 3000 samples at 10 per second.
void detectSeatedTransport(std::uint32_t countsPerG, std::uint32_t sampleRate, KivRangeDataList_Fast& list)
{
    const std::uint64_t minimumLength = std::uint64_t{listFrequency(list)} * kSeatedTransportSeconds;
    // The movement band depends on resolution and rate: 500 to 4000 at 64 counts per g, twice that
    // at other resolutions, and doubled again at 40 samples per second, up to 2000 to 16000.
    std::uint32_t lower = countsPerG == 64 ? 500 : 1000;
    std::uint32_t upper = countsPerG == 64 ? 4000 : 8000;
    if (sampleRate == 40) {
        lower *= 2;
        upper *= 2;
    }
    for (std::size_t i = 0; i < list.count(); ++i) {
        auto* range = dynamic_cast<KivRangeData_Sedentary*>(&list.range(i));
        if (range == nullptr || range->type != RANGE_SEDENTARY ||
            std::uint64_t{range->lastSample} - range->firstSample + 1 <= minimumLength)
            continue;
        // Both ends of the band are exclusive, so too little and too much movement are both turned
        // down. The change rate must also show posture changes in fewer than half of the minutes.
        const StillnessStats& still = range->stillnessStats;
        if (still.medianAbsSumDiff15s > lower && still.medianAbsSumDiff15s < upper && still.longMovementCount > 0 &&
            range->orientationStats.changeRate < 0.5)
            range->type = RANGE_SEATED_TRANSPORT;
    }
}

}  // namespace kiv
