#include "core/analysis/GhlaTimeInBed.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "core/analysis/DaySamples.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/TimeInBedDetection.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DatxFileValidator.h"

namespace kiv {

namespace {

// A recording that starts this late has missed its first night.
constexpr std::int32_t kLatestStartHour = 3;
// The sitting face whose lying codes are left, right and front: the faces that are never
// seated on, whatever the wearer's seated face.
constexpr std::int32_t kBackSittingFace = 2;

std::int64_t lengthOf(const KivRangeData& range)
{
    return static_cast<std::int64_t>(range.lastSample) - range.firstSample + 1;
}

bool isSedentaryBout(const KivRangeData& range)
{
    return range.type == RANGE_SEDENTARY || range.type == RANGE_PRIMARY_LYING;
}

KivRangeData_Sedentary* sedentaryOf(KivRangeData& range)
{
    return isSedentaryBout(range) ? dynamic_cast<KivRangeData_Sedentary*>(&range) : nullptr;
}

bool lyingOriented(const KivRangeData& range)
{
    const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&range);
    return sedentary != nullptr && sedentary->lyingOriented;
}

// One direction of the walk away from the bout at `bout`; `step` is -1 or +1.
void walkFromBout(const GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList,
                  std::size_t bout, int step)
{
    const auto count = static_cast<std::ptrdiff_t>(mainList.count());
    std::ptrdiff_t outer = static_cast<std::ptrdiff_t>(bout);
    std::int64_t interruption = 0;
    for (std::ptrdiff_t i = outer + step; i >= 0 && i < count; i += step) {
        KivRangeData& range = mainList.range(static_cast<std::size_t>(i));
        if (continuesBedWalk(stage, mainList.range(bout), range, interruption)) {
            if (auto* sedentary = sedentaryOf(range)) {
                if (!sedentary->chosenForBed)
                    sedentary->absorbedIntoBed = true;
                if (lengthOf(range) > stage.shortBoutSamples)
                    outer = i;
            }
            bedList.addRange(range.firstSample, range.lastSample, RANGE_TIME_IN_BED);
            continue;
        }
        // What was taken in since the last long bout leaves the bed again.
        for (std::ptrdiff_t k = outer + step; k != i; k += step) {
            KivRangeData& between = mainList.range(static_cast<std::size_t>(k));
            if (auto* sedentary = sedentaryOf(between))
                sedentary->absorbedIntoBed = false;
            bedList.addRange(between.firstSample, between.lastSample, RANGE_OUT_OF_BED);
        }
        return;
    }
}

// Keeps only the list's time-in-bed ranges, joining those that now touch.
void keepBedsOnly(KivRangeDataList_Fast& bedList)
{
    KivRangeDataList_Fast beds;
    beds.sampleFrequency = bedList.sampleFrequency;
    for (const auto& range : bedList.ranges())
        if (range->type == RANGE_TIME_IN_BED)
            beds.appendRange(cloneRange(*range, true));
    bedList.clear();
    bedList.mergeRanges(beds);
}

void writeBed(KivRangeData& bed, const KivRangeDataList_Fast& bedList, TibDay& tibDay)
{
    if (auto* timeInBed = dynamic_cast<KivRangeData_TimeInBed*>(&bed))
        timeInBed->mainBout = true;
    if (bed.lastSample < bed.firstSample)
        throw SampleRange::InvalidSampleNumber();
    tibDay.bedFirst = bed.firstSample;
    tibDay.bedLast = bed.lastSample;
    tibDay.sampleFrequency = bedList.sampleFrequency;
    tibDay.bedFound = true;
}

}  // namespace

bool continuesBedWalk(const GhlaBedStage& stage, const KivRangeData& bout, const KivRangeData& range,
                      std::int64_t& interruptionSamples)
{
    switch (range.type) {
    case RANGE_NON_WEAR:
        return false;
    case RANGE_SEDENTARY:
        if (lengthOf(range) <= stage.shortBoutSamples)
            return true;
        // A long seated bout ends a lying bed; otherwise the wearer is back in bed.
        if (lyingOriented(bout) && !lyingOriented(range))
            return false;
        interruptionSamples = 0;
        return true;
    case RANGE_UPRIGHT:
    case RANGE_STEPPING:
        interruptionSamples += lengthOf(range);
        return interruptionSamples <= stage.maximumInterruptionSamples;
    default:
        return true;
    }
}

void selectBedBouts(const GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList)
{
    std::vector<std::pair<std::int64_t, std::size_t>> candidates;
    std::int64_t lyingTotal = 0;
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i) {
        const KivRangeData& range = mainList.range(i);
        if (!(isSedentaryBout(range) || range.type == RANGE_NON_WEAR) || lengthOf(range) < stage.minimumBedBoutSamples)
            continue;
        candidates.emplace_back(lengthOf(range), i);
        if (lyingOriented(range))
            lyingTotal += lengthOf(range);
    }
    // Equal lengths keep list order: the earlier bout ranks first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (candidates.empty() || mainList.range(candidates.front().second).type == RANGE_NON_WEAR)
        return;
    const bool lyingNight = lyingTotal >= stage.minimumLyingSamples;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        auto* bout = sedentaryOf(mainList.range(candidates[k].second));
        if (bout == nullptr)
            continue;
        bout->candidateRank = static_cast<std::int32_t>(k + 1);
        if (lyingNight ? bout->lyingOriented : k == 0) {
            bout->chosenForBed = true;
            bedList.addRange(bout->firstSample, bout->lastSample, RANGE_TIME_IN_BED);
        }
    }
}

void extendBedBouts(const GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList)
{
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i) {
        const auto* bout = sedentaryOf(mainList.range(i));
        if (bout == nullptr || !bout->chosenForBed)
            continue;
        walkFromBout(stage, mainList, bedList, i, -1);
        walkFromBout(stage, mainList, bedList, i, +1);
    }
}

void detectTimeInBedGhlaForDay(GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList,
                               std::uint32_t dayFirst, std::uint32_t dayLast, TibDay& tibDay)
{
    // The range holding the day's last sample belongs to the next night.
    std::tie(stage.spanFirst, stage.spanLast) = dayRangeSpan(mainList, {dayFirst, dayLast}, true);
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i)
        if (auto* sedentary = sedentaryOf(mainList.range(i)))
            if (isLyingOriented(kBackSittingFace, *sedentary))
                sedentary->lyingOriented = true;

    selectBedBouts(stage, mainList, bedList);
    extendBedBouts(stage, mainList, bedList);
    keepBedsOnly(bedList);

    // The day's bed is its longest bed that ends within the day; a bed running on past the day's
    // end is the day's only when it is over a day long and nothing else is found.
    KivRangeData* candidate = nullptr;
    for (std::size_t k = 0; k < bedList.count(); ++k) {
        KivRangeData& bed = bedList.range(k);
        if (bed.lastSample < dayFirst)
            continue;
        if (bed.lastSample >= dayLast) {
            if (lengthOf(bed) > stage.crossingBedSamples)
                writeBed(bed, bedList, tibDay);
            break;
        }
        if (candidate == nullptr || lengthOf(bed) > lengthOf(*candidate))
            candidate = &bed;
    }
    if (candidate != nullptr)
        writeBed(*candidate, bedList, tibDay);
}

void detectTimeInBedGhla(GhlaBedStage& stage, KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList,
                         const DatxFileValidator& validator, TibData& timeInBed)
{
    if (mainList.empty() || mainList.sampleFrequency <= 0)
        return;
    stage = GhlaBedStage(mainList.sampleFrequency);
    const ValidationAlgorithm& validation = validator.getAlgorithm();
    const std::uint32_t ratio = std::max<std::uint32_t>(
        1, static_cast<std::uint32_t>(std::max(validation.ranges.sampleFrequency, 0)) /
               static_cast<std::uint32_t>(mainList.sampleFrequency));
    for (std::size_t i = 0; i < validation.days.size() && i < timeInBed.days.size(); ++i) {
        if (i == 0 && validator.recordingStart.hour >= kLatestStartHour)
            continue;
        const DayDataCharacteristics& day = validation.days[i];
        const std::uint32_t dayFirst = day.firstSample / ratio;
        const std::uint32_t dayLast = day.lastSample / ratio;
        if (dayLast < dayFirst)
            throw SampleRange::InvalidSampleNumber();
        detectTimeInBedGhlaForDay(stage, mainList, bedList, dayFirst, dayLast, timeInBed.days[i]);
    }

    // Sedentary time in a bed is lying when it lies, or when it is too long to be a pause.
    relabelSedentaryInBeds(mainList, bedList, [&](const KivRangeData& range) {
        return lyingOriented(range) || lengthOf(range) > stage.shortBoutSamples;
    });
}

}  // namespace kiv
