/*
 * Finds the time in bed day by day and relabels the sedentary time inside it as lying.
 * detectTimeInBed hands the fit days to detectTimeInBedForDay, which marks lying ranges, gathers
 * candidates and takes the longest as the main bout. From there it walks backward and forward
 * through the main list, and extendTimeInBed widens the bed over short interruptions.
 * TimeInBedStage carries the working state between these steps and TibDay the outcome, while marks
 * on the sedentary ranges keep bouts already in a main bed from getting another. The orientation
 * statistics must be computed beforehand.
 */
#include "core/analysis/TimeInBedDetection.h"

#include <algorithm>

#include "core/analysis/DaySamples.h"
#include "core/analysis/KivRangeDataList_Fast.h"
#include "core/analysis/KivRangeData_Sedentary.h"
#include "core/analysis/KivRangeData_Stepping.h"
#include "core/analysis/KivRangeData_TimeInBed.h"
#include "core/analysis/SampleRange.h"
#include "core/analysis/UserDefinitions/TibData.h"
#include "core/validate/DayDataCharacteristics.h"

namespace kiv {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// A first day missing more than this has lost its night.
constexpr double kLateStartSeconds = 10800.0;
// Activity beyond this many seconds between bouts ends the walk and the extension.
constexpr float kMaxInterruptionSeconds = 1200.0f;
// Only a bout longer than this carries the bed across an interruption.
constexpr float kMinJoinedBoutSeconds = 900.0f;
// Sixteen hours, measured over the whole bed with its extensions.
constexpr float kMaximumBedSeconds = 57600.0f;
// A sum of lying-face shares above this makes a sedentary range lying.
constexpr double kLyingShare = 0.1;

std::int64_t lengthOf(const KivRangeData& range)
{
    return static_cast<std::int64_t>(range.lastSample) - range.firstSample + 1;
}

// Signed, since the range that holds the day's first sample may begin before it. Its offset is
// then negative and falls in the early window.
std::int64_t startOffset(const KivRangeData& range, std::uint32_t dayFirst)
{
    return static_cast<std::int64_t>(range.firstSample) - dayFirst;
}

KivRangeData_Sedentary* sedentaryAt(KivRangeDataList_Fast& list, std::size_t position)
{
    KivRangeData& range = list.range(position);
    return range.type == RANGE_SEDENTARY ? dynamic_cast<KivRangeData_Sedentary*>(&range) : nullptr;
}

void addBed(KivRangeDataList_Fast& list, std::uint32_t first, std::uint32_t last, bool mainBout)
{
    list.addRange(first, last, RANGE_TIME_IN_BED);
    // The new bed may have been joined into a neighbour: mark the range that now holds it.
    const std::size_t position = list.findRangeIndex(first);
    // A main bed that is joined with another stays a main bed.
    if (auto* bed = dynamic_cast<KivRangeData_TimeInBed*>(&list.range(position)))
        bed->mainBout = bed->mainBout || mainBout;
}

void sortLongestFirst(TimeInBedStage::Candidates& candidates)
{
    // Stable, so of two equally long ranges the one found earlier stays first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
}

// An episode is activity, a bout, then more activity. The first range that is neither active,
// non-wear nor data error ends the first half and, if sedentary, is the bout; the second such
// range ends the episode. At 10 samples a second, upright 600, stepping 1200, sedentary 12000,
// upright 300, sedentary gives 180 seconds before, a bout of 1200 and 30 after, with stoppedAt on
// the last range. Non-wear and data errors end an episode at once.
InterruptionEpisode walk(const KivRangeDataList_Fast& list, std::size_t start, std::int32_t sittingFace,
                         WalkDirection direction, std::size_t& stoppedAt)
{
    const double f = list.sampleFrequency;
    InterruptionEpisode episode;
    episode.walkStart = list.range(start).firstSample;
    bool secondPhase = false;
    bool activity = false;
    std::int64_t total = 0;
    std::int32_t steps = 0;
    // Called wherever a half ends, also when the list or the wear runs out, so a half cut short
    // keeps its totals.
    const auto store = [&] {
        if (secondPhase) {
            episode.activityAfter = activity;
            episode.activityAfterSeconds = static_cast<float>(total / f);
            episode.activityAfterSteps = steps;
        } else {
            episode.activityBefore = activity;
            episode.activityBeforeSeconds = static_cast<float>(total / f);
            episode.activityBeforeSteps = steps;
        }
    };
    for (std::size_t i = start;; direction == WalkDirection::Backward ? --i : ++i) {
        stoppedAt = i;
        const KivRangeData& range = list.range(i);
        switch (range.type) {
        case RANGE_DATA_ERROR:
        case RANGE_NON_WEAR:
            store();
            return episode;
        case RANGE_STEPPING:
        case RANGE_CYCLING:
            if (const auto* stepping = dynamic_cast<const KivRangeData_Stepping*>(&range))
                steps += stepping->stepCount();
            [[fallthrough]];
        case RANGE_UPRIGHT:
            activity = true;
            total += lengthOf(range);
            break;
        default:
            store();
            if (secondPhase)
                return episode;
            secondPhase = true;
            activity = false;
            total = 0;
            steps = 0;
            if (range.type == RANGE_SEDENTARY) {
                episode.boutFound = true;
                episode.boutSeconds = static_cast<float>(lengthOf(range) / f);
                episode.boutLying = (sittingFace == 2 || sittingFace == 3 || sittingFace == 4) &&
                                    isLyingOriented(sittingFace, range);
                episode.boutFirst = range.firstSample;
                // The next episode starts on the far side of this bout, so the activity there is
                // walked twice: as the second half of this episode and the first half of the next.
                episode.nextSample =
                    direction == WalkDirection::Backward ? range.firstSample - 1 : range.lastSample + 1;
            }
            break;
        }
        // Tested before the index moves, as it would wrap below 0.
        const bool atEnd = direction == WalkDirection::Backward ? i == 0 : i + 1 == list.count();
        if (atEnd) {
            store();
            return episode;
        }
    }
}

// Walks away from the main bout one episode at a time while the interruptions stay short.
void walkFromBed(TimeInBedStage& stage, const DayDataCharacteristics& day, KivRangeDataList_Fast& mainList,
                 KivRangeDataList_Fast& workingList, TibDay& tibDay, WalkDirection direction)
{
    const bool backward = direction == WalkDirection::Backward;
    std::vector<InterruptionEpisode>& episodes = backward ? tibDay.backwardEpisodes : tibDay.forwardEpisodes;
    std::size_t start = backward ? stage.mainPosition - 1 : stage.mainPosition + 1;
    const std::size_t boundary = backward ? 0 : mainList.count() - 1;
    for (;;) {
        std::size_t stoppedAt = start;
        const InterruptionEpisode episode = backward ? walkBackward(mainList, start, day.dominantSittingFace, stoppedAt)
                                                     : walkForward(mainList, start, day.dominantSittingFace, stoppedAt);
        // Stored before the checks, so the episode that ends the walk still reaches
        // extendTimeInBed, which applies its own limits.
        episodes.push_back(episode);
        // Leaving at the boundary also keeps nextSample from being looked up when the bout is the
        // outermost range of the list.
        if (stoppedAt == boundary || !episode.activityBefore || !episode.boutFound ||
            episode.activityBeforeSeconds >= kMaxInterruptionSeconds ||
            episode.activityAfterSeconds >= kMaxInterruptionSeconds)
            break;
        start = mainList.findRangeIndex(episode.nextSample);
    }
    extendTimeInBed(episodes, direction, mainList, workingList, tibDay);
}

}  // namespace

// Each case leaves out one lying code: back for 2 and 5, left for 3, right for 4. Any other face
// gives false. Of 3600 seconds in all, 400 on the listed codes are a share of 0.11 and make the
// range lying, while 300 are 0.083 and do not.
bool isLyingOriented(std::int32_t sittingFace, const KivRangeData& range)
{
    const auto* sedentary = dynamic_cast<const KivRangeData_Sedentary*>(&range);
    if (sedentary == nullptr)
        return false;
    std::vector<std::int32_t> codes;
    switch (sittingFace) {
    case 2:
    case 5:
        codes = {RANGE_LYING_LEFT, RANGE_LYING_RIGHT, RANGE_LYING_FRONT};
        break;
    case 3:
        codes = {RANGE_LYING_BACK, RANGE_LYING_RIGHT, RANGE_LYING_FRONT};
        break;
    case 4:
        codes = {RANGE_LYING_BACK, RANGE_LYING_LEFT, RANGE_LYING_FRONT};
        break;
    default:
        return false;
    }
    const OrientationStats& stats = sedentary->orientationStats;
    const double seconds = stats.compressedTotalSeconds + stats.uncompressedTotalSeconds;
    // Also keeps the shares below from being divided by 0.
    if (seconds < 0.001)
        return false;
    double share = 0.0;
    for (const std::int32_t code : codes)
        share += (stats.getCompressedChunkTotal(code) + stats.getUncompressedChunkTotal(code)) / seconds;
    return share > kLyingShare;
}

void detectTimeInBed(TimeInBedStage& stage, const std::vector<DayDataCharacteristics>& days,
                     KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList, TibData& timeInBed)
{
    if (mainList.empty() || days.empty())
        return;
    stage = TimeInBedStage(mainList.sampleFrequency);
    if (days.size() >= 2) {
        // At 10 samples a second, a first day of 700000 samples leaves 86400 - 70000 = 16400
        // seconds missing, more than the 10800 allowed, and is skipped as a late start. A
        // lastSample of 0 counts as a day without samples.
        const DayDataCharacteristics& first = days.front();
        const double samples = first.lastSample == 0 ? 0.0 : static_cast<double>(first.lastSample) - first.firstSample + 1;
        stage.firstDayMissingSeconds = kSecondsPerDay - samples / first.sampleFrequency;
    }
    stage.lastDayIndex = days.size() - 1;
    // Days are matched by position, and the shorter list sets how many are handled.
    for (std::size_t i = 0; i < days.size() && i < timeInBed.days.size(); ++i) {
        stage.dayIndex = i;
        TibDay& tibDay = timeInBed.days[i];
        if (tibDay.partialDay)
            continue;
        if (i == 0 && stage.firstDayMissingSeconds > kLateStartSeconds) {
            tibDay.lateStart = true;
            continue;
        }
        // A day with a stepping face other than 1 or 6 is flagged and gets no bed.
        const std::int32_t stepping = days[i].dominantSteppingFace;
        if (stepping == 1 || stepping == 6)
            detectTimeInBedForDay(stage, days[i], mainList, bedList, tibDay);
        else
            tibDay.unsuitableWear = true;
    }

    // Sedentary time inside a bed is lying: primary in the main bed, secondary elsewhere.
    relabelSedentaryInBeds(mainList, bedList, [](const KivRangeData&) { return true; });
}

// detectTimeInBed calls this after its last day, because sedentaryAt and walk recognise bouts by
// RANGE_SEDENTARY, the very type that is changed here.
void relabelSedentaryInBeds(KivRangeDataList_Fast& mainList, const KivRangeDataList_Fast& bedList,
                            const std::function<bool(const KivRangeData&)>& isLying)
{
    // Both lists are walked once in sample order, so next is not reset between beds. A range
    // running past the bed stops the pass and is looked at again for the next bed. For a bed of
    // 100..500, sedentary 200..300 is relabelled, while 90..120 and 480..520 keep their type.
    std::size_t next = 0;
    for (const auto& bed : bedList.ranges()) {
        const auto* timeInBedRange = dynamic_cast<const KivRangeData_TimeInBed*>(bed.get());
        if (timeInBedRange == nullptr)
            continue;
        for (; next < mainList.count(); ++next) {
            KivRangeData& range = mainList.range(next);
            if (range.lastSample > bed->lastSample)
                break;
            if (range.firstSample >= bed->firstSample && range.type == RANGE_SEDENTARY && isLying(range))
                range.type = timeInBedRange->mainBout ? RANGE_PRIMARY_LYING : RANGE_SECONDARY_LYING;
        }
    }
}

void detectTimeInBedForDay(TimeInBedStage& stage, const DayDataCharacteristics& day, KivRangeDataList_Fast& mainList,
                           KivRangeDataList_Fast& bedList, TibDay& tibDay)
{
    const auto [dayFirst, dayLast] = daySamplesAt(day, static_cast<std::uint32_t>(mainList.sampleFrequency));
    stage.lyingEarly = stage.lyingLate = false;
    stage.earlyCandidates.clear();
    stage.lateCandidates.clear();
    stage.nonWearCandidates.clear();
    stage.firstNonWearEnd = 0;
    stage.noBed = false;
    stage.mainChosen = false;
    stage.mainPosition = 0;

    try {
        stage.spanFirst = mainList.findRangeIndex(dayFirst);
        stage.spanLast = mainList.findRangeIndex(dayLast);
    } catch (const KivRangeDataList_Fast::RangeDoesntExist&) {
        // Equal positions send a day the list does not cover down the single-range path below,
        // which gives no bed.
        stage.spanFirst = stage.spanLast = 0;
    }
    if (stage.spanFirst == stage.spanLast) {
        tibDay.singleRangeDay = true;
        stage.noBed = true;
    } else if (stage.dayIndex != stage.lastDayIndex) {
        // The range holding the day's last sample belongs to the next night.
        --stage.spanLast;
    }
    if (day.dominantSittingFace == 3 || day.dominantSittingFace == 4)
        tibDay.sideSitting = true;

    // Has to precede gatherBedCandidates, which reads lyingOriented and both window flags. Ranges
    // of any length can set the flags.
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i) {
        KivRangeData_Sedentary* range = sedentaryAt(mainList, i);
        if (range == nullptr)
            continue;
        range->lyingOriented = isLyingOriented(day.dominantSittingFace, *range);
        if (!range->lyingOriented)
            continue;
        const std::int64_t offset = startOffset(*range, dayFirst);
        if (offset < stage.earlyWindowSamples)
            stage.lyingEarly = true;
        else if (offset < stage.lateWindowSamples)
            stage.lyingLate = true;
    }
    gatherBedCandidates(stage, dayFirst, mainList, tibDay);

    // Without an early candidate, one long non-wear range is enough to give up the day, so late
    // candidates serve only days without long non-wear. With an early candidate, longer non-wear
    // is flagged but does not by itself rule out a bed.
    if (!stage.nonWearCandidates.empty()) {
        if (stage.earlyCandidates.empty()) {
            tibDay.nonWearDominates = true;
            stage.noBed = true;
        } else {
            const KivRangeData& longestEarly = mainList.range(stage.earlyCandidates.front().second);
            // Non-wear ending before a bed that starts late leaves the night unknown.
            if (stage.firstNonWearEnd < longestEarly.firstSample &&
                startOffset(longestEarly, dayFirst) > stage.lateNonWearSamples)
                stage.noBed = true;
            if (stage.nonWearCandidates.front().first > stage.earlyCandidates.front().first)
                tibDay.nonWearDominates = true;
        }
    }
    if (stage.noBed)
        return;
    const TimeInBedStage::Candidates& candidates =
        stage.earlyCandidates.empty() ? stage.lateCandidates : stage.earlyCandidates;
    if (candidates.empty())
        return;
    if (candidates.front().first > stage.maximumBedSamples) {
        tibDay.bedTooLong = true;
        stage.noBed = true;
        return;
    }
    stage.mainChosen = true;
    stage.mainPosition = candidates.front().second;
    // Both candidate lists hold positions of sedentary ranges only, which the cast relies on.
    auto& mainBout = static_cast<KivRangeData_Sedentary&>(mainList.range(stage.mainPosition));
    mainBout.chosenForBed = true;
    tibDay.mainBoutLying = mainBout.lyingOriented;
    // The day's bed grows in a list of its own, so that clearing it below leaves the beds of other
    // days alone.
    KivRangeDataList_Fast workingList;
    workingList.sampleFrequency = bedList.sampleFrequency;
    addBed(workingList, mainBout.firstSample, mainBout.lastSample, true);

    // With no range on a side there is nothing to walk, and the start position would fall outside
    // the list.
    if (stage.mainPosition == 0)
        tibDay.noBackwardWalk = true;
    else
        walkFromBed(stage, day, mainList, workingList, tibDay, WalkDirection::Backward);
    if (stage.mainPosition + 1 == mainList.count())
        tibDay.noForwardWalk = true;
    else
        walkFromBed(stage, day, mainList, workingList, tibDay, WalkDirection::Forward);

    // Extensions may not carry a bed past the longest believable night.
    if (static_cast<float>(lengthOf(workingList.range(0))) / static_cast<float>(workingList.sampleFrequency) >
        kMaximumBedSeconds) {
        // Drops the extensions of both walks and keeps the main bout alone.
        workingList.clear();
        addBed(workingList, mainBout.firstSample, mainBout.lastSample, true);
    }

    // Other long lying bouts of the day become beds that are not main. The marks sit on the main
    // list's ranges, so they also hold for bouts that an earlier day's bed took.
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i) {
        const KivRangeData_Sedentary* range = sedentaryAt(mainList, i);
        if (range != nullptr && range->lyingOriented && lengthOf(*range) > stage.minimumBedBoutSamples &&
            !range->chosenForBed && !range->absorbedIntoBed)
            addBed(bedList, range->firstSample, range->lastSample, false);
    }
    for (const auto& bed : workingList.ranges()) {
        const auto* timeInBedRange = dynamic_cast<const KivRangeData_TimeInBed*>(bed.get());
        if (timeInBedRange == nullptr || !timeInBedRange->mainBout)
            continue;
        if (bed->lastSample < bed->firstSample)
            throw SampleRange::InvalidSampleNumber();
        // The sample numbers count at the working list's rate, so that rate is stored with them.
        tibDay.bedFirst = bed->firstSample;
        tibDay.bedLast = bed->lastSample;
        tibDay.sampleFrequency = workingList.sampleFrequency;
        tibDay.bedFound = true;
    }
    bedList.mergeRanges(workingList);
}

void gatherBedCandidates(TimeInBedStage& stage, std::uint32_t dayFirst, const KivRangeDataList_Fast& mainList,
                         TibDay& tibDay)
{
    bool nonWearSeen = false;
    for (std::size_t i = stage.spanFirst; i <= stage.spanLast; ++i) {
        const KivRangeData& range = mainList.range(i);
        // Checked before the length test, so that even a short data error is flagged.
        if (range.type == RANGE_DATA_ERROR)
            tibDay.invalidSectorsInDay = true;
        const std::int64_t length = lengthOf(range);
        if (length < stage.minimumBedBoutSamples)
            continue;
        if (range.type == RANGE_SEDENTARY) {
            const bool lying = static_cast<const KivRangeData_Sedentary&>(range).lyingOriented;
            const std::int64_t offset = startOffset(range, dayFirst);
            if (offset < stage.earlyWindowSamples) {
                // Once a lying range starts in the window, those that are not lying drop out;
                // without one, every long enough sedentary range is a candidate.
                if (lying || !stage.lyingEarly)
                    stage.earlyCandidates.emplace_back(length, i);
            } else if (offset < stage.lateWindowSamples) {
                if (lying || !stage.lyingLate)
                    stage.lateCandidates.emplace_back(length, i);
            }
        } else if (range.type == RANGE_NON_WEAR) {
            tibDay.nonWearInDay = true;
            // Holds the end of the earliest long non-wear range, not of the longest.
            if (!nonWearSeen)
                stage.firstNonWearEnd = range.lastSample;
            nonWearSeen = true;
            if (i == stage.spanFirst)
                tibDay.startsWithNonWear = true;
            stage.nonWearCandidates.emplace_back(length, i);
        }
    }
    sortLongestFirst(stage.earlyCandidates);
    sortLongestFirst(stage.lateCandidates);
    sortLongestFirst(stage.nonWearCandidates);
}

InterruptionEpisode walkBackward(const KivRangeDataList_Fast& mainList, std::size_t start,
                                 std::int32_t sittingFace, std::size_t& stoppedAt)
{
    return walk(mainList, start, sittingFace, WalkDirection::Backward, stoppedAt);
}

InterruptionEpisode walkForward(const KivRangeDataList_Fast& mainList, std::size_t start,
                                std::int32_t sittingFace, std::size_t& stoppedAt)
{
    return walk(mainList, start, sittingFace, WalkDirection::Forward, stoppedAt);
}

void extendTimeInBed(const std::vector<InterruptionEpisode>& episodes, WalkDirection direction,
                     KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& workingList, const TibDay& tibDay)
{
    if (episodes.empty())
        return;
    const bool backward = direction == WalkDirection::Backward;
    const KivRangeData& startRange = mainList.range(mainList.findRangeIndex(episodes.front().walkStart));
    // The walk starts on the range next to the main bout, so the stretch from this edge to outer
    // adjoins the bed already in the working list.
    const std::uint32_t boundary = backward ? startRange.lastSample : startRange.firstSample;
    std::uint32_t outer = boundary;
    std::vector<KivRangeData_Sedentary*> accepted;
    float sum = 0.0f;
    for (const InterruptionEpisode& episode : episodes) {
        // sum is the interruption since the last accepted bout. Activity of 300 seconds and a bout
        // of 600, too short to join, make 900; 200 more seconds stay within 1200, and a bout of
        // 1500 after them is accepted, while 400 more would end the extension.
        sum += episode.activityBeforeSeconds;
        if (sum > kMaxInterruptionSeconds || !episode.boutFound)
            break;
        auto* bout = dynamic_cast<KivRangeData_Sedentary*>(&mainList.range(mainList.findRangeIndex(episode.boutFirst)));
        // A lying main bout is joined by lying bouts only; a bout that is turned down counts as
        // interruption.
        if (bout != nullptr && episode.boutSeconds > kMinJoinedBoutSeconds &&
            (!tibDay.mainBoutLying || bout->lyingOriented)) {
            sum = 0.0f;
            outer = backward ? bout->firstSample : bout->lastSample;
            accepted.push_back(bout);
            continue;
        }
        sum += episode.boutSeconds;
        if (sum > kMaxInterruptionSeconds)
            break;
    }
    if (accepted.empty())
        return;
    for (KivRangeData_Sedentary* bout : accepted)
        bout->absorbedIntoBed = true;
    if (backward)
        addBed(workingList, outer, boundary, true);
    else
        addBed(workingList, boundary, outer, true);
}

}  // namespace kiv
