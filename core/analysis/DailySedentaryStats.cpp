/*
 * Builds the sedentary figures of each recording day that is long enough.
 * computeDailySedentaryStats works out the day's samples and first table slot, lists its bout
 * lengths, then calls three fillers for bouts, still segments and movement intensity. All three
 * share forEachSlot, which walks overlapping windows and hands each to a lambda. The first two cut
 * the range list to the window but class a piece by its uncut length; the third works on raw
 * accelerometer chunks and so needs its start in raw samples. Results land in the caller's
 * TibData.
 */
#include "core/analysis/DailySedentaryStats.h"

#include <algorithm>
#include <functional>

#include "core/analysis/DaySamples.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/parse/DataChunks/AccelDataChunkList.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

namespace {

constexpr std::uint32_t kSlotSeconds = 900;
constexpr std::uint32_t kHalfWindowSeconds = 1800;
constexpr std::uint32_t kShortestDaySeconds = 3600;
constexpr std::uint32_t kDaySeconds = 86400;

// Lower bounds in seconds of the bout-length classes, longest first; the last class takes the rest.
constexpr float kBoutClassSeconds[] = {14400.0f, 7200.0f, 3600.0f, 1800.0f};
// Bout classes take entries 0 to 4 of a slot, so non-wear gets the sixth.
constexpr std::size_t kNonWearTotal = 5;
// Lower bounds of the still-segment classes, shortest first from class 1.
constexpr float kSegmentClassSeconds[] = {300.0f, 600.0f, 1200.0f, 1800.0f, 3600.0f, 5400.0f};

// Bounds are exclusive: 8000 s falls in class 1, but exactly 7200 s falls in class 2, and 1800 s
// or less in class 4.
std::size_t boutClass(float seconds)
{
    std::size_t c = 0;
    while (c < std::size(kBoutClassSeconds) && !(seconds > kBoutClassSeconds[c]))
        ++c;
    return c;
}

// Counts the bounds that the length exceeds: 300 s gives class 0, 700 s class 2, and anything over
// 5400 s class 6.
std::size_t segmentClass(float seconds)
{
    std::size_t c = 0;
    while (c < std::size(kSegmentClassSeconds) && seconds > kSegmentClassSeconds[c])
        ++c;
    return c;
}

std::uint32_t lengthOf(const KivRangeData& range) { return range.lastSample - range.firstSample + 1; }

// Visits the slots from `start`, one a quarter hour of `samplesPerSecond` apart. A slot at p sees
// the hour around it, [p - 30 min, p + 30 min - 1], or [p, p + 30 min - 1] while p is within the
// recording's first half hour. The pass ends with the slot whose window reaches `lastSample`
// (cut there), or with the last slot of the table.
void forEachSlot(const DaySlots& start, std::size_t slotCount, std::uint32_t samplesPerSecond, std::uint32_t lastSample,
                 const std::function<void(std::size_t, std::uint32_t, std::uint32_t)>& visit)
{
    const std::uint64_t step = std::uint64_t{kSlotSeconds} * samplesPerSecond;
    const std::uint64_t halfWindow = std::uint64_t{kHalfWindowSeconds} * samplesPerSecond;
    std::uint64_t p = start.dayFirst;
    for (std::size_t slot = start.firstSlot; slot < slotCount; ++slot, p += step) {
        // At 10 samples per second the half window is 18000. A slot at 18000 still looks forward
        // only, to 35999, while the next one, at 27000, sees 9000 to 44999.
        const std::uint64_t first = p > halfWindow ? p - halfWindow : p;
        const std::uint64_t end = p + halfWindow - 1;
        // Only the first slot can begin past the end, when the day starts after the data; later
        // slots start inside the window before them.
        if (first > lastSample)
            return;
        const std::uint64_t last = std::min<std::uint64_t>(end, lastSample);
        visit(slot, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
        if (end >= lastSample)
            return;
    }
}

// The full length of the list range that holds `sample`.
std::uint32_t fullLengthAt(const KivRangeDataList_Fast& list, std::uint32_t sample)
{
    return lengthOf(list.range(list.findRangeIndex(sample)));
}

}  // namespace

// Adds to whatever the slots already hold, so they must be zeroed beforehand. Because windows
// overlap, one second of sitting can count in up to four slots.
void fillBoutLengthSlots(const KivRangeDataList_Fast& list, const DaySlots& start,
                         std::vector<std::array<float, 6>>& slots)
{
    if (list.empty())
        return;
    const auto f = static_cast<float>(list.sampleFrequency);
    forEachSlot(start, slots.size(), static_cast<std::uint32_t>(list.sampleFrequency), list.lastSampleNumber(),
                [&](std::size_t slot, std::uint32_t first, std::uint32_t last) {
                    KivRangeDataList_Fast window;
                    list.selectRanges(first, last, window, false);
                    for (std::size_t i = 0; i < window.count(); ++i) {
                        const KivRangeData& piece = window.range(i);
                        const float seconds = static_cast<float>(lengthOf(piece)) / f;
                        if (piece.type == RANGE_NON_WEAR) {
                            slots[slot][kNonWearTotal] += seconds;
                        } else if (piece.type == RANGE_SEDENTARY) {
                            // A bout cut by the window is classed by its whole length.
                            const bool cut = i == 0 || i + 1 == window.count();
                            // Only the first and last pieces can be cut, so only they need the
                            // lookup. A three-hour bout filling the whole window adds 3600 s to
                            // class 1, the class of 10800 s.
                            const std::uint32_t full = cut ? fullLengthAt(list, piece.firstSample) : lengthOf(piece);
                            slots[slot][boutClass(static_cast<float>(full) / f)] += seconds;
                        }
                    }
                });
}

void fillSegmentLengthSlots(const KivRangeDataList_Fast& list, const DaySlots& start,
                            std::vector<std::array<float, 7>>& slots)
{
    if (list.empty())
        return;
    const auto f = static_cast<std::uint32_t>(list.sampleFrequency);
    forEachSlot(start, slots.size(), f, list.lastSampleNumber(), [&](std::size_t slot, std::uint32_t first,
                                                                     std::uint32_t last) {
        KivRangeDataList_Fast window;
        list.selectRanges(first, last, window, false);
        for (std::size_t i = 0; i < window.count(); ++i) {
            const KivRangeData& piece = window.range(i);
            if (piece.type != RANGE_SEDENTARY)
                continue;
            // The segments and the uncut length are read from the source range, since the piece
            // may cover just part of it.
            const KivRangeData& whole = list.range(list.findRangeIndex(piece.firstSample));
            const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&whole);
            if (sedentary == nullptr || sedentary->orientationStats.orientationSegments.empty())
                continue;
            const auto& segments = sedentary->orientationStats.orientationSegments;
            // A single entry offers no pair of bounds, so the bout as a whole stands for one still
            // segment.
            if (segments.size() == 1) {
                const bool cut = i == 0 || i + 1 == window.count();
                const std::uint32_t length = cut ? lengthOf(whole) : lengthOf(piece);
                slots[slot][segmentClass(static_cast<float>(length) / static_cast<float>(f))] +=
                    static_cast<float>(lengthOf(piece)) / static_cast<float>(f);
                continue;
            }
            // Segment bounds are raw samples; the piece's raw samples bound the part counted here.
            const std::uint32_t rate = sedentary->orientationStats.sampleRate;
            // With raw data at 20 and the list at 10 samples per second, each list sample covers
            // two raw ones, and the piece 100 to 199 becomes raw 200 to 399.
            const std::uint64_t perSample = std::max<std::uint32_t>(1, rate / f);
            const std::uint64_t rawFirst = piece.firstSample * perSample;
            const std::uint64_t rawLast = (std::uint64_t{piece.lastSample} + 1) * perSample - 1;
            for (auto it = segments.begin(); std::next(it) != segments.end(); ++it) {
                const std::uint64_t earlier = it->first;
                const std::uint64_t later = std::next(it)->first;
                // Starting one past the earlier bound keeps a bound shared by two segments from
                // counting twice. Bounds 200 and 8200 at rate 20 make a 400 s segment, class 1; a
                // piece ending at raw 3999 adds samples 201 to 3999, or 189.95 s.
                const std::uint64_t from = std::max(earlier + 1, rawFirst);
                const std::uint64_t to = std::min(later, rawLast);
                if (to > from)
                    slots[slot][segmentClass(static_cast<float>(later - earlier + 1) / static_cast<float>(rate))] +=
                        static_cast<float>(to - from + 1) / static_cast<float>(rate);
                if (later >= rawLast)
                    break;
            }
        }
    });
}

void fillIntensitySlots(AccelDataChunkList& chunks, const DaySlots& start, std::vector<IntensityHistogram>& slots)
{
    // Also keeps totalSamples - 1 below from wrapping and the rate from being a zero divisor.
    if (chunks.totalSamples == 0 || chunks.settings.sampleRate == 0)
        return;
    const auto rate = static_cast<float>(chunks.settings.sampleRate);
    forEachSlot(start, slots.size(), chunks.settings.sampleRate, chunks.totalSamples - 1,
                [&](std::size_t slot, std::uint32_t first, std::uint32_t last) {
                    IntensityHistogram& histogram = slots[slot];
                    histogram.values.fill(0.0f);
                    // This changes the selection kept in the chunk list, so a caller that relies
                    // on an earlier selection must set it again.
                    chunks.selectSampleRange(first, last);
                    for (std::uint32_t k = 0; k < chunks.getSelectedChunkCount(); ++k) {
                        const AccelChunk& chunk = chunks.getSelectedChunk(k);
                        const float seconds = static_cast<float>(chunk.getSampleCount()) / rate;
                        if (seconds <= 0.0f)
                            continue;
                        const std::uint64_t absSumDiff =
                            std::uint64_t{chunk.absSumDiffX} + chunk.absSumDiffY + chunk.absSumDiffZ;
                        const float intensity = static_cast<float>(absSumDiff) / seconds;
                        // Searches from the highest edge down, so the chunk's whole time goes to
                        // the last entry whose edge its intensity reaches. Intensity below all
                        // edges is not counted.
                        for (std::size_t w = histogram.values.size(); w-- > 0;) {
                            if (intensity >= histogram.upperEdges[w]) {
                                histogram.values[w] += seconds;
                                break;
                            }
                        }
                    }
                });
}

void computeDailySedentaryStats(const std::vector<DayDataCharacteristics>& days, AccelDataChunkList& chunks,
                                const KivRangeDataList_Fast& list, TibData& timeInBed)
{
    if (list.empty() || list.sampleFrequency <= 0)
        return;
    const auto f = static_cast<std::uint32_t>(list.sampleFrequency);
    for (std::size_t i = 0; i < days.size() && i < timeInBed.daySummaries.size(); ++i) {
        const DayDataCharacteristics& day = days[i];
        const auto [dayFirst, dayLast] = daySamplesAt(day, f);
        // A last sample of 0 stands for a day without samples, and the length test below then
        // skips it.
        const std::uint64_t length = dayLast == 0 ? 0 : std::uint64_t{dayLast} - dayFirst + 1;
        if (length < std::uint64_t{f} * kShortestDaySeconds)
            continue;
        // A first day that starts late leaves its first quarter hours empty.
        std::size_t missingBlocks = 0;
        const std::uint64_t wholeDay = std::uint64_t{f} * kDaySeconds;
        if (i == 0 && wholeDay > length) {
            const std::uint64_t block = std::uint64_t{f} * kSlotSeconds;
            // Rounds up to whole quarter hours. At 10 samples per second a first day of 500000
            // samples lacks 364000 of 864000, so 41 blocks of 9000 stay empty.
            missingBlocks = static_cast<std::size_t>((wholeDay - length + block - 1) / block);
        }

        // The range running over the day's end belongs to the next day, unless none follows.
        const auto [spanFirst, spanLast] = dayRangeSpan(list, {dayFirst, dayLast}, i + 1 < days.size());
        TibDaySummary& summary = timeInBed.daySummaries[i];
        summary.boutLengths.clear();
        for (std::size_t r = spanFirst; r <= spanLast; ++r)
            if (list.range(r).type == RANGE_SEDENTARY)
                summary.boutLengths.push_back(static_cast<float>(lengthOf(list.range(r))) / static_cast<float>(f));
        // Sorting a copy leaves boutLengths in list order beside the longest-first version.
        summary.sortedBoutLengths = summary.boutLengths;
        std::sort(summary.sortedBoutLengths.begin(), summary.sortedBoutLengths.end(), std::greater<>());

        const DaySlots start{dayFirst, missingBlocks};
        fillBoutLengthSlots(list, start, summary.boutLengthSlots);
        fillSegmentLengthSlots(list, start, summary.segmentLengthSlots);
        const std::uint32_t perSample = chunks.settings.sampleRate / f;
        // The day start is in list samples while the chunks count raw ones: at rates 20 and 10,
        // sample 864000 becomes 1728000.
        fillIntensitySlots(chunks, {dayFirst * perSample, missingBlocks}, summary.intensitySlots);
    }
}

}  // namespace kiv
