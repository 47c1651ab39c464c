/*
 * Finds non-wear by comparing each record with the one that opened the current stretch, not with
 * its neighbour, so a slow drift adds up until it counts as movement. A record that moved closes
 * the stretch and becomes the next reference. Stretches that last long enough are collected in a
 * separate list and merged into the main list once at the end.
 */
#include "core/analysis/RecordNonWear.h"

#include <cstdlib>

#include "core/analysis/KivRangeDataList_Fast.h"

namespace kiv {

namespace {

// The limits themselves still count as still: an axis difference of 2 or an activity of 20 is no
// movement.
bool moved(const RecordStillness& record, const RecordStillness& reference)
{
    return std::abs(record.x - reference.x) > RecordNonWear::kLargestOrientationChange ||
           std::abs(record.y - reference.y) > RecordNonWear::kLargestOrientationChange ||
           std::abs(record.z - reference.z) > RecordNonWear::kLargestOrientationChange ||
           record.activity > RecordNonWear::kLargestActivity;
}

}  // namespace

void RecordNonWear::addRanges(const std::vector<RecordStillness>& records, KivRangeDataList_Fast& main)
{
    if (records.empty())
        return;
    KivRangeDataList_Fast found;
    found.sampleFrequency = main.sampleFrequency;
    const std::uint64_t shortest = std::uint64_t{kShortestSeconds} * static_cast<std::uint64_t>(main.sampleFrequency);
    const RecordStillness* reference = &records.front();
    std::uint32_t stretchStart = 0;
    // A stretch still running at the last record is not judged: its end is unknown.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const RecordStillness& record = records[i];
        if (!moved(record, *reference))
            continue;
        // The first test keeps the unsigned subtraction from wrapping. At 10 Hz a stretch of
        // exactly 36000 samples is too short; 36001 is enough.
        if (record.firstSample > stretchStart && record.firstSample - stretchStart > shortest)
            found.addRange(stretchStart, record.firstSample - 1, RANGE_NON_WEAR);
        reference = &record;
        stretchStart = record.firstSample;
    }
    main.mergeRanges(found);
}

}  // namespace kiv
