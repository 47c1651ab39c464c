#pragma once
// Time in bed of every whole recording day: the night's main bed bout among the long sedentary
// ranges, extended across short interruptions, and further long lying bouts as secondary beds.
// Beds go into the time-in-bed list (tag 0) and the day records; sedentary ranges inside them
// become primary or secondary lying. Needs the sedentary ranges' orientation statistics.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/analysis/TimeInBedStage.h"
#include "core/analysis/UserDefinitions/InterruptionEpisode.h"

namespace kiv {

class KivRangeData;
class KivRangeDataList_Fast;
class TibData;
struct DayDataCharacteristics;
struct TibDay;

enum class WalkDirection { Backward, Forward };

void detectTimeInBed(TimeInBedStage& stage, const std::vector<DayDataCharacteristics>& days,
                     KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& bedList, TibData& timeInBed);
void detectTimeInBedForDay(TimeInBedStage& stage, const DayDataCharacteristics& day, KivRangeDataList_Fast& mainList,
                           KivRangeDataList_Fast& bedList, TibDay& tibDay);
// Fills the stage's candidate lists from the day's span and sets the day's non-wear flags.
void gatherBedCandidates(TimeInBedStage& stage, std::uint32_t dayFirst, const KivRangeDataList_Fast& mainList,
                         TibDay& tibDay);
// Whether a sedentary range was spent lying rather than sitting in the day's sitting face.
bool isLyingOriented(std::int32_t sittingFace, const KivRangeData& range);
// One step of the walk away from a bed, from list position `start`; `stoppedAt` receives the
// position where the step ended.
InterruptionEpisode walkBackward(const KivRangeDataList_Fast& mainList, std::size_t start,
                                 std::int32_t sittingFace, std::size_t& stoppedAt);
InterruptionEpisode walkForward(const KivRangeDataList_Fast& mainList, std::size_t start,
                                std::int32_t sittingFace, std::size_t& stoppedAt);
// Moves the bed's outer end over the accepted bouts of the episodes, adding the stretch to
// `workingList` as main time in bed.
void extendTimeInBed(const std::vector<InterruptionEpisode>& episodes, WalkDirection direction,
                     KivRangeDataList_Fast& mainList, KivRangeDataList_Fast& workingList, const TibDay& tibDay);
// Sedentary ranges lying wholly inside a bed of `bedList` that `isLying` accepts become primary
// lying in the main bed, secondary lying in any other.
void relabelSedentaryInBeds(KivRangeDataList_Fast& mainList, const KivRangeDataList_Fast& bedList,
                            const std::function<bool(const KivRangeData&)>& isLying);

}  // namespace kiv
