#include "core/validate/ValidationAlgorithm_KIV8.h"

#include <cstdlib>

#include "core/analysis/CreatorRegistries.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/RangeTypeRegistration.h"
#include "core/parse/DatxDataSection_KIV8.h"
#include "core/parse/DatxFileParser.h"

namespace kiv {

namespace {

// How the records are read here: the step count and its multiplier make the step product, the
// record's activity (its AbsSumDiff) tells whether the logger moved, and the epochs of a record are
// its duration in seconds.
std::int64_t firstCount(const Kiv8SectionRecord& r) { return r.steps; }
std::int64_t secondCount(const Kiv8SectionRecord& r) { return r.absSumDiff; }
std::int64_t multiplier(const Kiv8SectionRecord& r) { return r.epochSeconds; }
std::int64_t durationSeconds(const Kiv8SectionRecord& r) { return r.epochs; }

// The record walk and the day decisions each take their share of the progress, so that it ends at
// 1 and never beyond (each taking the whole would show almost 2).
constexpr double kRecordsShare = 0.5;
constexpr double kDaysShare = 1.0 - kRecordsShare;

// Sample numbers are 32-bit: a damaged record must not wrap them.
std::uint32_t toSample(std::int64_t value)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX));
}

}  // namespace

void ValidationAlgorithm_KIV8::validate(DatxFileParser& parser)
{
    setProgress(0.0);
    sampleFrequency = kSamplesPerSecond;
    DatxDataSection& base = parser.getDataSection();
    if (base.kind != DATX_SECTION_KIV8)
        return;
    const auto& section = static_cast<const DatxDataSection_KIV8&>(base);
    const DatxHeader& header = parser.getHeader();
    // The stepping ranges are analysis ranges: make sure their class is known.
    registerAnalyserRangeTypes();

    splitIntoDays(header.startDateTime, sampleFrequency,
                  toSample(static_cast<std::int64_t>(section.totalSeconds) * sampleFrequency));
    KivRangeDataList_Fast list;
    list.sampleFrequency = static_cast<std::int32_t>(sampleFrequency);
    addStillRanges(section, list);
    addSteppingRanges(section, list);

    const std::size_t n = dayFirstSamples.size();
    DateTime date = midnightOf(header.startDateTime);
    for (std::size_t day = 0; day < n; ++day) {
        addDayRecord(day, date, sampleFrequency);
        decideDay(day, list, kDaysShare / static_cast<double>(n));
        date.addSeconds(static_cast<int>(kSecondsPerDay));
    }
    summariseDays();
    setProgress(1.0);
}

void ValidationAlgorithm_KIV8::addStillRanges(const DatxDataSection_KIV8& section, KivRangeDataList_Fast& list)
{
    const auto& records = section.records;
    if (records.size() < 2)
        return;
    const std::int64_t unit = sampleFrequency;
    KivRangeDataList_Fast found;
    found.sampleFrequency = list.sampleFrequency;
    std::array<int, 3> reference{records[0].meanX, records[0].meanY, records[0].meanZ};
    std::int64_t runStart = 0;
    std::int64_t position = unit;  // the first record counts as one second
    for (std::size_t i = 1; i < records.size(); ++i) {
        const Kiv8SectionRecord& r = records[i];
        const std::array<int, 3> values{r.meanX, r.meanY, r.meanZ};
        bool moved = secondCount(r) > kStillCountLimit;
        for (std::size_t a = 0; a < 3; ++a)
            moved = moved || std::abs(values[a] - reference[a]) > kStillAxisTolerance;
        if (moved) {
            if (position - runStart > static_cast<std::int64_t>(kShortestNonWearSeconds) * unit)
                found.addRange(toSample(runStart), toSample(position - 1), RANGE_NON_WEAR);
            reference = values;
            runStart = position;
        }
        position += durationSeconds(r) * unit;
    }
    list.mergeRanges(found);
}

void ValidationAlgorithm_KIV8::addSteppingRanges(const DatxDataSection_KIV8& section, KivRangeDataList_Fast& list)
{
    const auto& records = section.records;
    std::int64_t position = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Kiv8SectionRecord& r = records[i];
        const std::int64_t length = durationSeconds(r) * sampleFrequency * multiplier(r);
        const std::int64_t product = firstCount(r) * multiplier(r);
        if (product != 0 && length > 0) {
            auto created = createFromRegistry(getRangeDataRegistry(), RANGE_STEPPING);
            if (auto* stepping = dynamic_cast<KivRangeData_Stepping*>(created.get())) {
                stepping->firstSample = toSample(position);
                stepping->lastSample = toSample(position + length - 1);
                const std::int64_t events = product / 2;
                // A product of 1 makes no whole step event: the range stays without events.
                if (events > 0) {
                    const std::int64_t spacing = length / events;
                    for (std::int64_t k = 0; k < events; ++k) {
                        const std::uint32_t sample = toSample(position + k * spacing);
                        stepping->steps[sample].sample = sample;
                    }
                }
                list.insertRange(std::move(created));
            }
        }
        position += length;
        setProgress(kRecordsShare * static_cast<double>(i) / static_cast<double>(records.size()));
    }
}

void ValidationAlgorithm_KIV8::decideDay(std::size_t day, const KivRangeDataList_Fast& list, double step)
{
    const double progressAtStart = getProgress();
    KivRangeDataList_Fast selected;
    selected.sampleFrequency = list.sampleFrequency;
    list.selectRanges(dayFirstSamples[day], dayLastSamples[day], selected, true);
    std::uint64_t steps = 0;
    std::uint64_t nonWear = 0;
    for (const auto& range : selected.ranges()) {
        if (range->type == RANGE_STEPPING) {
            if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(range.get()))
                steps += kStepsPerStepEvent * stepping->steps.size();
        } else if (range->type == RANGE_NON_WEAR) {
            nonWear += std::uint64_t{range->lastSample} - range->firstSample + 1;
        }
    }
    days[day].valid = nonWear < std::uint64_t{kMostNonWearSeconds} * sampleFrequency && steps >= kFewestSteps;
    setProgress(progressAtStart + step);
}

}  // namespace kiv
