/*
 * Turns whichever kind of section the parser holds into consecutive entries of seconds, movement
 * and posture code. Sampled sections are cut by clock time and summed from their columns, while
 * record sections repeat each record over the 15-second stretches it stands for. All three paths
 * end in addEntry, which also tracks the largest movement if asked. Samples and KIV8 records get
 * their posture from a mean vector alone; ROQ3S records use sectors in degrees and fall back on
 * the code carried from the record before.
 */
#include "core/analysis/DiceAbsSumDiff15s.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "core/analysis/AbsSumDiffTotals.h"
#include "core/analysis/KivRangeType.h"
#include "core/analysis/OrientationStats.h"
#include "core/parse/DataChunks/ChunkOrientation.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxDataSection_ROQ3S.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

namespace {

// The record families report their mean orientation as 8-bit counts at 2 g.
constexpr double kRecordRangeG = 2.0;
constexpr double kRecordFullScale = 256.0;
// An angle no logger reports: the ROQ3S rule reads it as "no orientation".
constexpr float kNoAngle = 998.0f;
constexpr AccelSample kLyingFlat = {128, 128, 192};

std::int32_t postureCodeOfOrientation(double rangeG, double fullScale, const AccelSample& sample)
{
    ChunkOrientation o;
    std::tie(o.pitch, o.roll) = calculatePitchRoll(rangeG, fullScale, sample);
    orientationToClockBin(o);
    return OrientationStats::postureCode(o);
}

// The ROQ3S rule in degrees; angles between its sectors leave the previous code.
std::int32_t postureCodeOfAngles(float pitch, float roll, std::int32_t previous)
{
    if (pitch > kNoAngle)
        return previous;
    if (pitch > -30.0f && pitch < 30.0f)
        return RANGE_UPRIGHT;
    if (pitch > 120.0f || pitch < -120.0f)
        return RANGE_UPSIDE_DOWN;
    // Roll is consulted only when pitch lies from 30 to 120 degrees to either side. Pitch 90 with
    // roll 10 is lying on the back, while pitch 90 with roll 130 falls into the gap between 120
    // and 150 and keeps the previous code.
    if (roll >= kNoAngle)
        return previous;
    if (roll > -60.0f && roll < 60.0f)
        return RANGE_LYING_BACK;
    if (roll > -120.0f && roll < -60.0f)
        return RANGE_LYING_RIGHT;
    if (roll > 60.0f && roll < 120.0f)
        return RANGE_LYING_LEFT;
    if (roll < -150.0f || roll > 150.0f)
        return RANGE_LYING_FRONT;
    return previous;
}

// Clamps instead of wrapping, so an oversized sum stays at the largest value rather than turning
// small.
std::uint32_t saturated(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

}  // namespace

std::pair<float, float> pitchAndRollOfCounts(std::uint16_t x, std::uint16_t y, std::uint16_t z, double rangeG,
                                             double fullScale)
{
    const auto [pitch, roll] = calculatePitchRoll(rangeG, fullScale, AccelSample{x, y, z});
    return {static_cast<float>(pitch), static_cast<float>(roll)};
}

std::int32_t postureCodeOfSpan(const DatxDataSection_Accelerometer& section, std::uint32_t first,
                               std::uint32_t last)
{
    AccelSample mean = kLyingFlat;
    for (std::size_t axis = 0; axis < mean.size(); ++axis) {
        // A one-axis recording has no y and z columns: those axes keep the lying-flat value.
        if (axis >= section.channels.size() || last < first || last >= section.channels[axis].size())
            continue;
        const auto& column = section.channels[axis];
        std::uint64_t sum = 0;
        for (std::uint32_t i = first; i <= last; ++i)
            sum += column[i];
        // The mean is cut to a whole count. Widening before the subtraction keeps the sample count
        // from wrapping at 32 bits.
        mean[axis] = static_cast<std::uint16_t>(sum / (std::uint64_t{last} - first + 1));
    }
    const AccelSectionSettings& settings = section.settings;
    return postureCodeOfOrientation(settings.rangeG, settings.fullScale(), mean);
}

void DiceAbsSumDiff15s::reset()
{
    entries_.clear();
    largestAbsSumDiff_ = 0;
}

void DiceAbsSumDiff15s::run(const DatxFileParser& parser, const DatxFileValidator&, const KivAnalyser&)
{
    // Clearing first lets the analysis run again without doubling its entries. A section of none
    // of the three kinds leaves the list empty.
    reset();
    const DatxDataSection& section = parser.getDataSection();
    if (const auto* samples = dynamic_cast<const DatxDataSection_Accelerometer*>(&section))
        summariseAccelerometer(parser.getHeader(), *samples);
    else if (const auto* roq3s = dynamic_cast<const DatxDataSection_ROQ3S*>(&section))
        summariseRoq3sRecords(*roq3s);
    else if (const auto* kiv8 = dynamic_cast<const DatxDataSection_KIV8*>(&section))
        summariseKiv8Records(*kiv8);
}

void DiceAbsSumDiff15s::addEntry(std::uint32_t seconds, std::uint32_t absSumDiff, std::int32_t postureCode,
                                 bool tracksLargest)
{
    // ROQ3S entries pass false, so the largest value stays at the 0 set by reset after such a run.
    if (tracksLargest)
        largestAbsSumDiff_ = std::max(largestAbsSumDiff_, absSumDiff);
    entries_.push_back({seconds, absSumDiff, postureCode});
}

void DiceAbsSumDiff15s::summariseAccelerometer(const DatxHeader& header,
                                               const DatxDataSection_Accelerometer& section)
{
    if (section.channels.empty() || section.channels[0].empty())
        return;
    const std::uint64_t n = section.channels[0].size();
    // A header without a rate records at the section's own.
    const std::uint64_t rate =
        header.sampleRate > 0 ? static_cast<std::uint64_t>(header.sampleRate) : section.settings.sampleRate;
    const std::int64_t total = std::max<std::int64_t>(header.startDateTime.secondsUntil(header.stopDateTime), 0);
    const std::size_t axes = std::min<std::size_t>(section.settings.axes, section.channels.size());

    // The first entry ends on a quarter-minute of the clock, so that later ones begin on one.
    std::int64_t length = kEntrySeconds - std::abs(header.startDateTime.second) % kEntrySeconds;
    // Walks the header's duration in seconds, not the samples. A start at second 7 with a total of
    // 60 gives lengths 8, 15, 15, 15 and 6, the last entry stopping one second before the total.
    for (std::int64_t e = 0; e < total; length = kEntrySeconds) {
        const bool lastEntry = e + length >= total;
        if (lastEntry)
            length = total - e - 1;
        const std::uint64_t first = rate * static_cast<std::uint64_t>(e);
        const std::uint64_t end = std::min(n, rate * static_cast<std::uint64_t>(e + length));  // one past
        std::uint64_t absSumDiff = 0;
        std::int32_t code = postureCodeOfOrientation(section.settings.rangeG, section.settings.fullScale(), kLyingFlat);
        // The columns can end before the header's stop time. Entries past their end are still
        // added, with no movement and the lying-flat code, so the list keeps covering the
        // duration.
        if (first < end) {
            for (std::size_t axis = 0; axis < axes; ++axis) {
                const auto& column = section.channels[axis];
                // Starts at the entry's second sample, so the step across a boundary counts in
                // neither entry: 150 samples give 149 differences per axis.
                for (std::uint64_t i = first + 1; i < end && i < column.size(); ++i)
                    absSumDiff += static_cast<std::uint64_t>(std::abs(int{column[i]} - int{column[i - 1]}));
            }
            code = postureCodeOfSpan(section, saturated(first), saturated(end - 1));
        }
        addEntry(static_cast<std::uint32_t>(length), saturated(absSumDiff), code, true);
        // Adding the shortened length would leave e at total - 1, still below total, and the loop
        // would go on adding zero-length entries without end.
        if (lastEntry)
            break;
        e += length;
    }
}

void DiceAbsSumDiff15s::summariseRoq3sRecords(const DatxDataSection_ROQ3S& section)
{
    for (const RoqPeriodRecord& r : section.records) {
        const auto [pitch, roll] = pitchAndRollOfCounts(r.meanX, r.meanY, r.meanZ, kRecordRangeG, kRecordFullScale);
        // Stored in the member so that an undecided angle repeats the last decided code, even one
        // left by an earlier run.
        currentPostureCode_ = postureCodeOfAngles(static_cast<float>(radiansToDegrees(pitch)),
                                                  static_cast<float>(radiansToDegrees(roll)), currentPostureCode_);
        // Each period gets the record's whole movement value, not a share of it. A record without
        // periods adds no entry but has still updated the posture code.
        for (std::int32_t i = 0; i < r.periods; ++i)
            addEntry(kEntrySeconds, static_cast<std::uint32_t>(std::max(r.absSumDiff, 0)), currentPostureCode_, false);
    }
}

void DiceAbsSumDiff15s::summariseKiv8Records(const DatxDataSection_KIV8& section)
{
    for (const Kiv8SectionRecord& r : section.records) {
        const std::int64_t seconds = std::max<std::int64_t>(std::int64_t{r.epochs} * r.epochSeconds, 0);
        // Rounds up to whole entries: 20 seconds give (20 + 14) / 15 = 2. A record of no duration
        // still yields one.
        const std::int64_t count = std::max<std::int64_t>((seconds + kEntrySeconds - 1) / kEntrySeconds, 1);
        for (std::int64_t i = 0; i < count; ++i)
            addKiv8Entry(r);
    }
}

void DiceAbsSumDiff15s::addKiv8Entry(const Kiv8SectionRecord& record)
{
    const std::int32_t code = postureCodeOfOrientation(kRecordRangeG, kRecordFullScale,
                                                       AccelSample{record.meanX, record.meanY, record.meanZ});
    // A negative movement value would become huge as an unsigned number, so it counts as 0.
    addEntry(kEntrySeconds, static_cast<std::uint32_t>(std::max(record.absSumDiff, 0)), code, true);
}

}  // namespace kiv
